// The binary reader: whole-file loading from disk or zip archives, zlib-compressed files, and a
// moving window for files too large to hold.
#include <Tarrow/core/BinaryInput.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/platform/fileAccess.h>
#include <Tarrow/platform/memoryPages.h>

#include "core/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace Tarrow {

namespace {

std::atomic<int64_t> s_maximumBufferLength{BinaryInput::defaultMaximumBufferLength};

uint8_t* allocateAligned(int64_t bytes) {
    if (bytes < 0 || uint64_t(bytes) > std::numeric_limits<size_t>::max() - 16) {
        return nullptr;
    }
    return static_cast<uint8_t*>(System::alignedMalloc(size_t(bytes > 0 ? bytes : 1), 16));
}

void freeAligned(uint8_t* block) {
    System::alignedFree(block);
}

void closeUnderLock(std::FILE* file) {
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    std::fclose(file);
}

template <typename T>
T byteReversed(T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

BinaryInput::BinaryInput(const String& filename, Endian fileEndian, bool compressed)
    : m_fileEndian(fileEndian), m_filename(filename) {
    setEndian(fileEndian);
    // A constructor that throws gets no destructor call: the buffer must not leak.
    try {
        String zipfile;
        if (FileSystem::inZipfile(filename, zipfile)) {
            openZipMember(zipfile);
        } else {
            openPlainFile(compressed);
        }
        if (compressed) {
            decompress();
        }
    } catch (...) {
        freeAligned(m_buffer);
        m_buffer = nullptr;
        throw;
    }
}

BinaryInput::BinaryInput(const uint8_t* data, int64_t size, Endian fileEndian, const String& name)
    : m_fileEndian(fileEndian), m_filename(name) {
    setEndian(fileEndian);
    m_buffer = allocateAligned(size);
    if (m_buffer == nullptr) {
        throw "Tried to read a larger memory chunk than could fit in memory. (2)";
    }
    if (size > 0) {
        std::memcpy(m_buffer, data, size_t(size));
    }
    m_length = m_bufferLength = size;
}

BinaryInput::~BinaryInput() {
    if (m_ownsBuffer) {
        freeAligned(m_buffer);
    }
}

void BinaryInput::setEndian(Endian endian) {
    m_fileEndian = endian;
    m_swapBytes = endian != System::machineEndian();
}

void BinaryInput::setMaximumBufferLength(int64_t bytes) {
    s_maximumBufferLength = bytes;
}

int64_t BinaryInput::maximumBufferLength() {
    return s_maximumBufferLength;
}

void BinaryInput::openZipMember(const String& zipfile) {
    FileSystem::noteFileUsed(m_filename);
    FileSystem::noteFileUsed(zipfile);
    const String member = ZipArchive::memberOf(m_filename, zipfile);
    const ZipArchive archive(zipfile);
    const int64_t size = archive.sizeForReading(member, "BinaryInput::BinaryInput()");
    m_buffer = allocateAligned(size);
    if (m_buffer == nullptr) {
        throw "BinaryInput::BinaryInput(): not enough memory for the " + std::to_string(size) + " bytes of \"" + m_filename + "\"";
    }
    m_length = m_bufferLength = size;
    archive.readMember(member, m_buffer, size);
}

void BinaryInput::openPlainFile(bool compressed) {
    m_length = FileSystem::size(m_filename);
    std::FILE* file = FileSystem::fopen(m_filename, "rb");
    if (file == nullptr || m_length == -1) {
        if (file != nullptr) {
            closeUnderLock(file);
        }
        throw "File not found: \"" + m_filename + "\"";
    }

    m_bufferLength = compressed ? m_length : std::min(m_length, maximumBufferLength());
    for (;;) {
        m_buffer = allocateAligned(m_bufferLength);
        if (m_buffer != nullptr) {
            break;
        }
        if (compressed || m_bufferLength <= 1024) {
            closeUnderLock(file);
            throw compressed ? "Not enough memory to load compressed file. (1)"
                             : "Tried to read a larger memory chunk than could fit in memory. (2)";
        }
        m_bufferLength /= 2;
    }

    // Filled from end to end at once: large pages save most of the page faults of the copy.
    platform::adviseFilledSoon(m_buffer, size_t(m_bufferLength));
    const size_t count = std::fread(m_buffer, 1, size_t(m_bufferLength), file);
    closeUnderLock(file);
    if (int64_t(count) != m_bufferLength) {
        throw "BinaryInput::BinaryInput(): read only " + std::to_string(count) + " of the " + std::to_string(m_bufferLength) +
            " bytes of \"" + m_filename + "\"";
    }
}

void BinaryInput::decompress() {
    if (m_bufferLength < 4) {
        throw "BinaryInput::BinaryInput(): compressed file \"" + m_filename + "\" is shorter than its 4-byte length header";
    }
    uint32_t declared;
    std::memcpy(&declared, m_buffer, 4);
    if (m_swapBytes) {
        declared = byteReversed(declared);
    }
    // Real data never compresses 500 times over; a larger length is a damaged header.
    if (int64_t(declared) >= m_bufferLength * 500) {
        throw "BinaryInput::BinaryInput(): compressed file \"" + m_filename + "\": Compressed file header is corrupted (it declares " +
            std::to_string(declared) + " bytes)";
    }

    uint8_t* output = allocateAligned(declared);
    if (output == nullptr) {
        throw "Not enough memory to load compressed file. (1)";
    }
    uLongf produced = declared;
    const uLong streamBytes = uLong(m_bufferLength - 4);
    uLong consumed = streamBytes;
    const int result = uncompress2(output, &produced, m_buffer + 4, &consumed);
    // Bytes after the end of the stream mean the stream was cut short or the file was patched.
    if (result != Z_OK || produced != declared || consumed != streamBytes) {
        freeAligned(output);
        const String reason = result != Z_OK       ? "zlib reports a " + String(zError(result))
                              : produced != declared ? "the stream holds " + std::to_string(produced)
                                                     : std::to_string(streamBytes - consumed) +
                                                           " bytes follow the end of the stream";
        throw "BinaryInput::BinaryInput(): compressed file \"" + m_filename + "\" is damaged: its header declares " +
            std::to_string(declared) + " bytes, " + reason;
    }
    freeAligned(m_buffer);
    m_buffer = output;
    m_length = m_bufferLength = int64_t(produced);
    m_position = 0;
}

const uint8_t* BinaryInput::getCArray() const {
    if (m_windowStart != 0 || m_bufferLength < m_length) {
        throw "Cannot getCArray for a huge file";
    }
    return m_buffer + m_position;
}

void BinaryInput::failPastEnd(int64_t count) const {
    throw "BinaryInput::prepareToRead(): reading " + std::to_string(count) + " bytes at position " + std::to_string(position()) +
        " passes the end of \"" + m_filename + "\" (" + std::to_string(m_length) + " bytes)";
}

void BinaryInput::prepareToRead(int64_t count) {
    if (count < 0 || position() + count > m_length) {
        failPastEnd(count);
    }
    if (m_position + count > m_bufferLength) {
        loadWindow(position(), count);
    }
}

void BinaryInput::loadWindow(int64_t start, int64_t minimum) {
    if (minimum > m_bufferLength) {
        uint8_t* larger = allocateAligned(minimum);
        if (larger == nullptr) {
            throw "Tried to read a larger memory chunk than could fit in memory. (2)";
        }
        freeAligned(m_buffer);
        m_buffer = larger;
        m_bufferLength = minimum;
    }

    const int64_t oldPosition = position();
    m_windowStart = start;
    m_position = oldPosition - start;

    std::FILE* file = platform::openFile(m_filename, "rb");
    if (file == nullptr) {
        throw "BinaryInput::loadWindow(): \"" + m_filename + "\" could not be opened again to read on";
    }
    const int64_t wanted = std::min(m_length - start, m_bufferLength);
    const bool read = platform::seekFile(file, start, SEEK_SET) == 0 &&
                      std::fread(m_buffer, 1, size_t(wanted), file) == size_t(wanted);
    std::fclose(file);
    if (!read) {
        throw "BinaryInput::loadWindow(): reading \"" + m_filename + "\" at position " + std::to_string(start) + " failed";
    }
}

void BinaryInput::skip(int64_t count) {
    const int64_t target = position() + count;
    if (target < 0 || target > m_length) {
        throw "BinaryInput::skip(): skipping " + std::to_string(count) + " bytes from position " + std::to_string(position()) +
            " leaves the " + std::to_string(m_length) + " bytes of \"" + m_filename + "\"";
    }
    m_position += count;
    if (m_position < 0 || m_position > m_bufferLength) {
        loadWindow(target, 0);
    }
}

void BinaryInput::readBytes(void* destination, int64_t count) {
    prepareToRead(count);
    if (count > 0) {
        std::memcpy(destination, m_buffer + m_position, size_t(count));
    }
    m_position += count;
}

template <typename T>
T BinaryInput::readSwapped() {
    prepareToRead(sizeof(T));
    T value;
    std::memcpy(&value, m_buffer + m_position, sizeof(T));
    m_position += sizeof(T);
    return m_swapBytes ? byteReversed(value) : value;
}

uint8_t BinaryInput::readUInt8() {
    prepareToRead(1);
    return m_buffer[m_position++];
}

uint16_t BinaryInput::readUInt16() {
    return readSwapped<uint16_t>();
}

int16_t BinaryInput::readInt16() {
    return readSwapped<int16_t>();
}

int32_t BinaryInput::readInt32() {
    return readSwapped<int32_t>();
}

float BinaryInput::readFloat32() {
    return readSwapped<float>();
}

int64_t BinaryInput::readInt64() {
    return readSwapped<int64_t>();
}

String BinaryInput::readString() {
    String text;
    while (hasMore()) {
        const char c = char(readUInt8());
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

String BinaryInput::readString(int64_t count) {
    prepareToRead(count);
    const char* start = reinterpret_cast<const char*>(m_buffer + m_position);
    const void* nul = count > 0 ? std::memchr(start, 0, size_t(count)) : nullptr;
    const size_t kept = nul != nullptr ? size_t(static_cast<const char*>(nul) - start) : size_t(count);
    String text(start, kept);
    m_position += count;
    return text;
}

String BinaryInput::readString32() {
    const int32_t count = readInt32();
    if (count < 0) {
        throw "BinaryInput::readString32(): negative string length " + std::to_string(count) + " at position " +
            std::to_string(position() - 4) + " of \"" + m_filename + "\"";
    }
    return readString(count);
}

String BinaryInput::readStringNewline() {
    String text;
    while (hasMore()) {
        const char c = char(readUInt8());
        if (c == '\0') {
            break;
        }
        if (c == '\r' || c == '\n') {
            if (hasMore()) {
                prepareToRead(1);
                const char next = char(m_buffer[m_position]);
                if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
                    ++m_position;
                }
            }
            break;
        }
        text += c;
    }
    return text;
}

} // namespace Tarrow
