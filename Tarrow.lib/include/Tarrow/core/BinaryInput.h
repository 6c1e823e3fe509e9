// Reads binary data from start to end with an explicit byte order: a plain file, a member of a
// zip archive, a file compressed with zlib behind a 4-byte length, or bytes already in memory.
#pragma once

#include <Tarrow/core/endian.h>
#include <Tarrow/core/stringUtils.h>

#include <cstdint>

namespace Tarrow {

class Vector3int32;

/**
 The whole data is normally held in one 16-byte-aligned block and parsed in place; only plain
 files larger than maximumBufferLength() (or than the memory that can be had) are read through a
 window that moves as reads need it.

 Errors are exceptions: a missing file is the String "File not found: \"<path>\"", an archive
 member that cannot be opened "\"<member>\" inside \"<archive>\" could not be opened.", a damaged
 compressed file or a read past the end of the data a String naming the file. Out of memory
 raises the texts given at the functions as const char*.
*/
class BinaryInput {
public:
    /** Uncompressed files above this many bytes are read through a window. */
    static constexpr int64_t defaultMaximumBufferLength = 5000000000LL;

    /**
     Opens and reads a file; compressed says it is a 4-byte uncompressed length in fileEndian
     followed by one zlib stream. Throws "Not enough memory to load compressed file. (1)" (const
     char*) when a compressed file does not fit in memory.
    */
    BinaryInput(const String& filename, Endian fileEndian, bool compressed = false);

    /** Reads a copy of size bytes from data; name only appears in messages. */
    BinaryInput(const uint8_t* data, int64_t size, Endian fileEndian, const String& name = "<memory>");

    virtual ~BinaryInput();
    BinaryInput(const BinaryInput&) = delete;
    BinaryInput& operator=(const BinaryInput&) = delete;

    void setEndian(Endian endian);
    Endian endian() const { return m_fileEndian; }

    /** Bytes from the start of the data to the next byte to read. */
    int64_t position() const { return m_windowStart + m_position; }

    /** Bytes of data (after decompression). */
    int64_t length() const { return m_length; }

    bool hasMore() const { return position() < m_length; }

    String filename() const { return m_filename; }

    /**
     The byte at the read position, for parsing the rest in place. Only when all the data is in
     memory; otherwise throws "Cannot getCArray for a huge file" (const char*).
    */
    const uint8_t* getCArray() const;

    /** Moves the read position by count bytes (negative goes back); the result must lie in the data. */
    void skip(int64_t count);

    void readBytes(void* destination, int64_t count);
    uint8_t readUInt8();
    uint16_t readUInt16();
    int16_t readInt16();
    int32_t readInt32();
    float readFloat32();
    int64_t readInt64();
    /** Three readInt32 values x, y, z (defined with the math types: include Vector3int32.h to call it). */
    Vector3int32 readVector3int32();

    /** The bytes up to a NUL, which is consumed; at the end of the data, the bytes up to the end. */
    String readString();

    /** Exactly count bytes, returned up to their first NUL. */
    String readString(int64_t count);

    /** A 32-bit length, then readString(length). */
    String readString32();

    /**
     The bytes up to a NUL, carriage return or line feed, or the end. The ending NUL is consumed;
     a line end is consumed with a directly following byte of the other kind ("\r\n", "\n\r").
    */
    String readStringNewline();

    /** The cap on the in-memory buffer for plain files; lower it to bound the memory large reads take. */
    static void setMaximumBufferLength(int64_t bytes);
    static int64_t maximumBufferLength();

private:
    void openZipMember(const String& zipfile);
    void openPlainFile(bool compressed);
    void decompress();

    /** Makes sure count bytes from the read position are in the buffer. */
    void prepareToRead(int64_t count);
    /** Reloads the window at absolute position start with at least minimum bytes. */
    void loadWindow(int64_t start, int64_t minimum);
    [[noreturn]] void failPastEnd(int64_t count) const;

    template <typename T>
    T readSwapped();

    Endian m_fileEndian;
    String m_filename;
    bool m_swapBytes = false;
    int64_t m_windowStart = 0;
    int64_t m_length = 0;
    int64_t m_bufferLength = 0;
    uint8_t* m_buffer = nullptr;
    int64_t m_position = 0;
    bool m_ownsBuffer = true;
};

} // namespace Tarrow
