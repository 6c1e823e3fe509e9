// Records reading themselves from Any tables: conversions, defaults, names and the unread-key check.
#include <Tarrow/core/AnyTableReader.h>

#include <gtest/gtest.h>

using namespace Tarrow;

namespace {

// A record in the pattern every settings record follows.
struct LensSettings {
    // Each field keeps its initializer when the table lacks the key.
    float lensRadius = 0.5f;
    int samples = 4;
    bool enabled = false;
    String model = "thin";
    Any extra;

    // Reads each key it knows from a table that must be named LensSettings, then calls verifyDone
    // so that any key it did not read raises a ParseError.
    explicit LensSettings(const Any& any) {
        AnyTableReader reader("LensSettings", any);
        reader.getIfPresent("lensRadius", lensRadius);
        reader.getIfPresent("samples", samples);
        reader.getIfPresent("samples", samples);
        reader.getIfPresent("enabled", enabled);
        reader.getIfPresent("model", model);
        reader.getIfPresent("extra", extra);
        reader.verifyDone();
    }
};

} // namespace

TEST(AnyTableReader, readsPresentKeysAndKeepsDefaults) {
    const LensSettings all(Any::fromString(
        "LensSettings { lensRadius = 0.25; samples = 6.5; enabled = true; model = \"thick\"; extra = (1, 2) }"));
    EXPECT_EQ(all.lensRadius, 0.25f);
    EXPECT_EQ(all.samples, 7) << "ints round half up";
    EXPECT_TRUE(all.enabled);
    EXPECT_EQ(all.model, "thick");
    EXPECT_EQ(all.extra.size(), 2);

    const LensSettings none(Any::fromString("LensSettings {}"));
    EXPECT_EQ(none.lensRadius, 0.5f);
    EXPECT_EQ(none.samples, 4);
    EXPECT_EQ(none.model, "thin");

    // A reader given no name accepts an unnamed table.
    AnyTableReader reader(Any::fromString("{ a = 1 }"));
    int kept = 3;
    // An absent key returns false and leaves the target at 3.
    EXPECT_FALSE(reader.getIfPresent("b", kept));
    EXPECT_EQ(kept, 3);
}

TEST(AnyTableReader, reportsTheFirstUnreadKeyAtItsValue) {
    try {
        LensSettings(Any::fromString("LensSettings {\n  lensRadius = 1;\n  lensRadios =\n     2;\n}"));
        FAIL() << "expected ParseError";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message, "Parse error: Unread Any table key \"lensRadios\"");
        EXPECT_EQ(error.line, 4);
        EXPECT_EQ(error.character, 6);
    }
    try {
        LensSettings(Any::fromString("LensSettings { typo = Vector3(1, 2, 3) }"));
        FAIL() << "expected ParseError";
    } catch (const ParseError& error) {
        // When the unread value is a named container, the message says it was reading that
        // container.
        EXPECT_EQ(error.message, "Parse error while reading the contents of Vector3: Unread Any table key \"typo\"");
    }
}

TEST(AnyTableReader, checksTypeAndExactName) {
    // The name must match including its case, so lenssettings fails.
    EXPECT_THROW(LensSettings(Any::fromString("lenssettings { }")), ParseError);
    // A named array is rejected, while an empty named container below is accepted as a table.
    EXPECT_THROW(LensSettings(Any::fromString("LensSettings(1, 2)")), ParseError);
    EXPECT_NO_THROW(LensSettings(Any::fromString("LensSettings()"))) << "an empty container counts as a table";
    try {
        LensSettings(Any::fromString("LensSettings { samples = \"many\" }"));
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message, "Parse error: Must have type NUMBER");
        // The error points at the opening quote of the value, since "LensSettings { samples = "
        // fills characters 1 to 25.
        EXPECT_EQ(error.character, 26);
    }
}

TEST(AnyTableReader, skipsPlaceholdersInTheFinalCheck) {
    Any table = Any::fromString("{ a = 1 }");
    // Indexing the non-const table adds a placeholder entry, missing, that is never assigned, and
    // verifyDone must not count it as an unread key.
    Any& unassigned = table["missing"];
    (void)unassigned;
    AnyTableReader reader(table);
    int a = 0;
    reader.getIfPresent("a", a);
    EXPECT_NO_THROW(reader.verifyDone());
}
