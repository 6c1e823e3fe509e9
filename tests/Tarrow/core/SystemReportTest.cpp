// System::describeSystem: four blocks of key and value lines from the machine description.
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextOutput.h>

#include <ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tarrow;

namespace {

// Runs describeSystem into a fresh TextOutput and returns the committed text, so each call
// reflects the environment as it is at that moment; the test calls it twice, once before and once
// after setting the variable.
String report() {
    TextOutput output;
    System::describeSystem(output);
    return output.commitString();
}

// Spells a flag the way the report prints it, so each expected flag line is built from the live
// query rather than pinned for one machine.
const char* yesNo(bool value) {
    return value ? "Yes" : "No";
}

} // namespace

TEST(SystemReport, writesTheFourBlocksFromTheMachineDescription) {
    TarrowTest::ScopedEnvironment environment;
    // With the variable unset, the last line of the report holds an empty quoted value; the scoped
    // environment restores the old value when the test ends.
    environment.set("TARROW10DATA", std::nullopt);
    // The writer's default line ends are "\r\n".
    const String text = report();

    const size_t app = text.find("App { ");
    const size_t os = text.find("OS { ");
    const size_t cpu = text.find("CPU { ");
    const size_t engine = text.find("Tarrow { ");
    // If the first header is missing, the test stops here rather than comparing positions against
    // npos.
    ASSERT_NE(app, String::npos) << text;
    EXPECT_LT(app, os);
    EXPECT_LT(os, cpu);
    EXPECT_LT(cpu, engine);

    EXPECT_NE(text.find("cwd = \"" + std::filesystem::current_path().string() + "\""), String::npos) << text;
    EXPECT_NE(text.find("Name = \"" + System::operatingSystem() + "\""), String::npos) << text;
    EXPECT_NE(text.find("Vendor = \"" + System::cpuVendor() + "\""), String::npos) << text;
    // Matching through the trailing space and "\r\n" pins the whole value, so for example
    // "numCores = 1" cannot match inside "numCores = 12".
    EXPECT_NE(text.find(format("hasSSE3 = %s \r\n", yesNo(System::hasSSE3()))), String::npos) << text;
    EXPECT_NE(text.find(format("has3DNow = %s \r\n", yesNo(System::has3DNow()))), String::npos) << text;
    EXPECT_NE(text.find(format("numCores = %d \r\n", System::numCores())), String::npos) << text;
    EXPECT_NE(text.find("Link version = 100001 \r\n"), String::npos) << text;
    EXPECT_NE(text.find("Compile version = \"" + System::version() + "\""), String::npos) << text;
    // The variable is the last line of the engine block, followed by the block's closing brace
    // line and one blank line.
    EXPECT_TRUE(text.ends_with("TARROW10DATA = \"\"\r\n} \r\n\r\n")) << text;

    environment.set("TARROW10DATA", "/some/where");
    EXPECT_TRUE(report().ends_with("TARROW10DATA = \"/some/where\"\r\n} \r\n\r\n"));
}
