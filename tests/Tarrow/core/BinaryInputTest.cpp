// The binary reader: byte order, strings, files, zip members, compressed files and the window
// through which large files are read.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/math/Vector3int32.h>

#include <TemporaryDirectory.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

namespace {

// Tests the binary reader over memory, plain files, zip members and length-prefixed zlib files. It
// covers byte-order switching, string forms, bounds errors and the limits on a compressed file's
// declared length. It also covers reading large files through a sliding window. The helpers build
// inputs: inMemory wraps a string under the name used in error messages, compressedFile writes a
// four-byte declared length followed by a zlib stream, and pattern gives letters whose expected
// values are known. Errors are thrown as strings, which failure catches and returns so messages
// can be matched.
BinaryInput inMemory(const std::string& text, Endian endian = ENDIAN_LITTLE) {
    // The name "memory.bin" is what error messages quote for in-memory data.
    return BinaryInput(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), endian, "memory.bin");
}

// The message of whatever the reader threw: both a std::string and a constant text count.
std::string failure(const std::function<void()>& action) {
    // Only std::string and const char* throws are caught; anything else propagates out of the
    // test.
    try {
        action();
    } catch (const std::string& message) {
        return message;
    } catch (const char* text) {
        return text;
    }
    return "no error";
}

// A compressed file: the declared length in the given order, then one zlib stream of data.
std::string compressedFile(const std::string& data, uint32_t declared, Endian endian) {
    // compressBound gives room for the worst case, and compress then sets size to the bytes it
    // wrote, to which the stream is trimmed.
    uLongf size = compressBound(uLong(data.size()));
    std::string stream(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       uLong(data.size())),
              Z_OK);
    stream.resize(size);
    std::string header(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Little-endian puts the lowest byte first, big-endian the highest first.
        const int shift = endian == ENDIAN_LITTLE ? 8 * i : 8 * (3 - i);
        header[size_t(i)] = char((declared >> shift) & 0xFF);
    }
    return header + stream;
}

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // A deterministic letter sequence with no NUL, so misplaced reads show up as mismatches
        // and readString runs to the first real NUL.
        text[i] = char('a' + (i * 7 + i / 26) % 26);
    }
    return text;
}

} // namespace

TEST(BinaryInput, readsInTheFilesByteOrder) {
    const std::string bytes("\x01\x02\x03\x04\xFF\xFE\x3F\x80\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02", 20);
    BinaryInput big = inMemory(bytes, ENDIAN_BIG);
    // The big reads take 4 + 2 + 4 + 8 + 2 bytes, using all 20.
    EXPECT_EQ(big.readInt32(), 0x01020304);
    EXPECT_EQ(big.readInt16(), -2);
    EXPECT_EQ(big.readFloat32(), 1.0f);
    EXPECT_EQ(big.readInt64(), 0x0102030405060708LL);
    EXPECT_EQ(big.readUInt16(), 0x0102);
    EXPECT_FALSE(big.hasMore());

    BinaryInput little = inMemory(bytes, ENDIAN_LITTLE);
    EXPECT_EQ(little.readInt32(), 0x04030201);
    EXPECT_EQ(little.readUInt16(), 0xFEFF);
    // The byte order can change mid-stream; each read uses the order in effect at that moment.
    little.setEndian(ENDIAN_BIG);
    EXPECT_EQ(little.readUInt8(), 0x3F);
    EXPECT_EQ(little.readUInt8(), 0x80);
    EXPECT_EQ(little.readUInt16(), 0);
    little.setEndian(ENDIAN_LITTLE);
    EXPECT_EQ(little.readInt64(), 0x0807060504030201LL);
    // 4 + 2 + 1 + 1 + 2 + 8 bytes have been read, leaving 2.
    EXPECT_EQ(little.position(), 18);
    EXPECT_EQ(little.length(), 20);

    BinaryInput triple = inMemory(std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFE\0\0\0\x07", 12), ENDIAN_BIG);
    // The three components are read as consecutive 32-bit values in the input's byte order.
    EXPECT_EQ(triple.readVector3int32(), Vector3int32(0x01020304, -2, 7));
    EXPECT_FALSE(triple.hasMore());
}

TEST(BinaryInput, readsStrings) {
    BinaryInput terminated = inMemory(std::string("ab\0c", 4));
    EXPECT_EQ(terminated.readString(), "ab");
    // readString consumes the terminating NUL, so "ab" leaves the position at 3, not 2.
    EXPECT_EQ(terminated.position(), 3);
    EXPECT_EQ(terminated.readString(), "c");
    EXPECT_FALSE(terminated.hasMore());

    BinaryInput unterminated = inMemory("xyz");
    EXPECT_EQ(unterminated.readString(), "xyz");
    EXPECT_FALSE(unterminated.hasMore());
    // Reading a string at the end returns an empty string instead of failing.
    EXPECT_EQ(unterminated.readString(), "");

    BinaryInput fixed = inMemory(std::string("ab\0dwxyz\x03\0\0\0abc", 15));
    // A fixed-length read stops its text at the first NUL but still advances all 4 bytes.
    EXPECT_EQ(fixed.readString(4), "ab");
    EXPECT_EQ(fixed.position(), 4);
    EXPECT_EQ(fixed.readString(4), "wxyz");
    // readString32 reads a 4-byte length (3 here) and then that many bytes.
    EXPECT_EQ(fixed.readString32(), "abc");

    BinaryInput lines = inMemory(std::string("ply\r\nx\n\ry\rz\0w\n", 14));
    // \r\n and \n\r each count as one break, as do a lone \r and a NUL; a last line without a
    // terminator is still returned.
    for (const char* expected : {"ply", "x", "y", "z", "w"}) {
        EXPECT_EQ(lines.readStringNewline(), expected);
    }
    EXPECT_FALSE(lines.hasMore());
    BinaryInput lastLine = inMemory("end");
    EXPECT_EQ(lastLine.readStringNewline(), "end");
    EXPECT_FALSE(lastLine.hasMore());
}

TEST(BinaryInput, refusesToReadOutsideTheData) {
    BinaryInput input = inMemory("abcdef");
    input.skip(4);
    EXPECT_EQ(input.getCArray()[0], 'e');
    // A 4-byte read with 2 bytes left fails and leaves the position at 4.
    EXPECT_NE(failure([&] { input.readInt32(); }).find("passes the end of \"memory.bin\""), std::string::npos);
    EXPECT_EQ(input.position(), 4);
    input.skip(-4);
    EXPECT_EQ(input.readUInt8(), 'a');
    // From position 1, skipping back 2 would go before the start, and skipping 6 would pass the
    // end of the 6 bytes.
    EXPECT_NE(failure([&] { input.skip(-2); }), "no error");
    EXPECT_NE(failure([&] { input.skip(6); }), "no error");
    // Landing exactly on the end is allowed; only reading past it fails.
    input.skip(5);
    EXPECT_NE(failure([&] { input.readUInt8(); }), "no error");
    std::vector<uint8_t> target(8);
    EXPECT_NE(failure([&] { input.readBytes(target.data(), -1); }), "no error");
    // A length prefix of 0xFFFFFFFF and one of 9 with only 3 bytes left are both refused.
    EXPECT_NE(failure([&] { inMemory(std::string("\xFF\xFF\xFF\xFF", 4)).readString32(); }), "no error");
    EXPECT_NE(failure([&] { inMemory(std::string("\x09\0\0\0abc", 7)).readString32(); }), "no error");
}

TEST(BinaryInput, readsFilesAndZipMembers) {
    TemporaryDirectory directory;
    // The file-system cache is cleared so the check on usedFiles sees only what this test opens.
    FileSystem::clearCache();
    const std::string plain = directory.write("plain.bin", std::string("\x2A\0\0\0rest", 8));
    BinaryInput file(plain, ENDIAN_LITTLE);
    EXPECT_EQ(file.readInt32(), 42);
    EXPECT_EQ(file.readString(), "rest");
    EXPECT_EQ(file.filename(), plain);
    EXPECT_TRUE(FileSystem::usedFiles().contains(plain));

    const std::string zip = directory / "data.zip";
    TarrowTest::writeZip(zip, {{"fonts/a.fnt", "FONTDATA"}, {"packed.bin", compressedFile("inside", 6, ENDIAN_LITTLE)}});
    // The member path is written in capitals, so lookup inside the zip must ignore case.
    BinaryInput member(zip + "/FONTS/A.FNT", ENDIAN_LITTLE);
    EXPECT_EQ(member.length(), 8);
    EXPECT_EQ(member.readString(8), "FONTDATA");
    EXPECT_TRUE(FileSystem::usedFiles().contains(zip));
    // The third argument marks the member as a compressed file, whose declared length and stream
    // are inflated on open.
    BinaryInput packed(zip + "/packed.bin", ENDIAN_LITTLE, true);
    EXPECT_EQ(packed.readString(), "inside");

    const std::string missing = directory / "missing.bin";
    EXPECT_EQ(failure([&] { BinaryInput(missing, ENDIAN_LITTLE); }), "File not found: \"" + missing + "\"");
    EXPECT_EQ(failure([&] { BinaryInput(zip + "/fonts/b.fnt", ENDIAN_LITTLE); }),
              "\"fonts/b.fnt\" inside \"" + zip + "\" could not be opened.");
}

TEST(BinaryInput, decompressesAndRejectsDamagedFiles) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string data = pattern(1000);
    const std::string good = directory.write("good.z", compressedFile(data, 1000, ENDIAN_LITTLE));
    BinaryInput input(good, ENDIAN_LITTLE, true);
    EXPECT_EQ(input.length(), 1000);
    std::string read(1000, '\0');
    input.readBytes(read.data(), 1000);
    EXPECT_EQ(read, data);

    // A big-endian input reads the declared length big-endian.
    BinaryInput bigHeader(directory.write("big.z", compressedFile(data, 1000, ENDIAN_BIG)), ENDIAN_BIG, true);
    EXPECT_EQ(bigHeader.length(), 1000);

    std::string damagedStream = compressedFile(data, 1000, ENDIAN_LITTLE);
    // Flipping two bytes in the middle damages the stream without changing its length.
    damagedStream[damagedStream.size() / 2] ^= 0x55;
    damagedStream[damagedStream.size() / 2 + 1] ^= 0x55;
    const std::string file = compressedFile("tiny", 4, ENDIAN_LITTLE);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"header 500 times the file", compressedFile("tiny", uint32_t(file.size() * 500), ENDIAN_LITTLE)},
        {"header shorter than the data", compressedFile(data, 999, ENDIAN_LITTLE)},
        {"header longer than the data", compressedFile(data, 1001, ENDIAN_LITTLE)},
        {"damaged stream", damagedStream},
        {"bytes after the stream", compressedFile(data, 1000, ENDIAN_LITTLE) + "xy"},
        {"not a stream", std::string("\x04\0\0\0nope", 8)},
        {"shorter than the header", std::string("\x01\0", 2)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const std::string path = directory.write("bad.z", c.bytes);
        // Every case is written to the same path, so the cache is cleared before each open; each
        // refusal must quote the path.
        FileSystem::clearCache();
        EXPECT_NE(failure([&] { BinaryInput(path, ENDIAN_LITTLE, true); }).find("\"" + path + "\""), std::string::npos)
            << c.name << ": " << failure([&] { BinaryInput(path, ENDIAN_LITTLE, true); });
    }
}

TEST(BinaryInput, acceptsCompressedFilesUpToJustUnderFiveHundredTimesTheirSize) {
    // Zeros compress well enough to find a file whose real stream inflates to exactly 500 times the
    // file's size; one zero fewer compresses to the same size and stays under the limit.
    TemporaryDirectory directory;
    std::string exact;
    std::string under;
    // Looks for a size where 500 * size zeros compress to a file of exactly that size, and one
    // zero fewer compresses to the same size.
    for (size_t size = 10; size < 200 && exact.empty(); ++size) {
        const std::string file = compressedFile(std::string(size * 500, '\0'), uint32_t(size * 500), ENDIAN_LITTLE);
        const std::string shorter = compressedFile(std::string(size * 500 - 1, '\0'), uint32_t(size * 500 - 1), ENDIAN_LITTLE);
        if (file.size() == size && shorter.size() == size) {
            exact = file;
            under = shorter;
        }
    }
    ASSERT_FALSE(exact.empty()) << "no file of zeros inflates to exactly 500 times its size";
    FileSystem::clearCache();
    BinaryInput accepted(directory.write("under.z", under), ENDIAN_LITTLE, true);
    // A declared length of 500 times the file size minus one is accepted in full.
    EXPECT_EQ(accepted.length(), int64_t(under.size() * 500 - 1));
    const std::string refused = directory.write("exact.z", exact);
    // A declared length of exactly 500 times the file size is refused, even though the stream
    // really inflates to it.
    EXPECT_NE(failure([&] { BinaryInput(refused, ENDIAN_LITTLE, true); }).find("header is corrupted"), std::string::npos);
}

TEST(BinaryInput, readsLargeFilesThroughAWindow) {
    TemporaryDirectory directory;
    FileSystem::clearCache();
    const std::string data = pattern(10000) + std::string("\0tail", 5);
    const std::string path = directory.write("large.bin", data);

    BinaryInput::setMaximumBufferLength(4096);
    // The destructor restores the default buffer length on every exit, including an assertion
    // returning early, so later tests are not read through a 4096-byte window.
    struct Restore {
        ~Restore() { BinaryInput::setMaximumBufferLength(BinaryInput::defaultMaximumBufferLength); }
    } restore;

    BinaryInput input(path, ENDIAN_LITTLE);
    EXPECT_EQ(input.length(), int64_t(data.size()));
    // Once the file exceeds the maximum buffer length it is not held in memory whole, so getCArray
    // is refused.
    EXPECT_EQ(failure([&] { input.getCArray(); }), "Cannot getCArray for a huge file");

    std::string first(4000, '\0');
    input.readBytes(first.data(), 4000);
    EXPECT_EQ(first, data.substr(0, 4000));
    // Crosses the end of the first window.
    std::string crossing(200, '\0');
    input.readBytes(crossing.data(), 200);
    EXPECT_EQ(crossing, data.substr(4000, 200));
    // Larger than the window itself.
    std::string larger(5000, '\0');
    input.readBytes(larger.data(), 5000);
    EXPECT_EQ(larger, data.substr(4200, 5000));

    // The position is 9200, so skipping back 9000 lands at 200, behind the current window.
    input.skip(-9000);
    EXPECT_EQ(input.position(), 200);
    EXPECT_EQ(char(input.readUInt8()), data[200]);
    // Reading one byte left the position at 201; this skip lands at 9700.
    input.skip(9700 - 201);
    // The pattern has no NUL, so the string runs from 9700 to the NUL at 10000, giving 300
    // letters.
    EXPECT_EQ(input.readString(), data.substr(9700, 300));
    EXPECT_EQ(input.readString(), "tail");
    EXPECT_FALSE(input.hasMore());
}
