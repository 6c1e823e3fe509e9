// Reading a 100 MB file whole: readWholeFile and BinaryInput, from disk and from inside a zip
// archive, against a plain fread loop. The files are made once in a temporary directory.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/fileUtils.h>

#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The size is 100,000,000 bytes (decimal), and report() multiplies the iteration count by it.
constexpr size_t fileSize = 100 * 1000 * 1000;

// Text without NUL bytes (readWholeFile stops at one) that deflate shrinks only moderately.
std::string makeContent() {
    std::string content(fileSize, '\0');
    // A linear congruential generator with a fixed seed writes the same content on every run. The
    // top byte mod 16 picks one of 'a' to 'p', so no byte is ever NUL.
    uint32_t state = 12345;
    for (size_t i = 0; i < fileSize; ++i) {
        state = state * 1664525u + 1013904223u;
        content[i] = char('a' + (state >> 24) % 16);
    }
    return content;
}

// Owns the temporary directory and its two files. The member path is the zip path followed by the
// entry name, which is how the readers are pointed inside the archive.
class Files {
public:
    Files() {
        const char* base = std::getenv("TMPDIR");
        // TMPDIR is used only when it is set and non-empty, otherwise /tmp. mkdtemp rewrites the
        // XXXXXX in place, so pattern becomes the directory's name. Failure aborts, since no
        // benchmark can run without it.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarrow-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        directory = pattern;
        plain = directory + "/plain.txt";
        zip = directory + "/data.zip";
        member = zip + "/member.txt";

        // content must outlive zip_close. The buffer source is given with freep 0, so libzip does
        // not own it, and libzip reads it when the archive is written at close.
        const std::string content = makeContent();
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);

        int error = 0;
        zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, "member.txt", source, ZIP_FL_OVERWRITE);
        zip_close(archive);
    }
    ~Files() { std::filesystem::remove_all(directory); }

    std::string directory;
    std::string plain;
    std::string zip;
    std::string member;
};

// The function-local static builds the files on the first call and removes them when the program
// exits. Every benchmark calls this before its timed loop, so creation is never timed.
const Files& files() {
    static const Files made;
    return made;
}

// Each benchmark makes the files before its timed loop.
void report(benchmark::State& state) {
    // For example, 10 iterations report 1,000,000,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileSize));
}

void freadLoop(benchmark::State& state) {
    const Files& made = files();
    // The 1 MiB buffer is reused, so about 96 reads cover the file and no allocation is timed.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* file = std::fopen(made.plain.c_str(), "rb");
        size_t total = 0;
        size_t count;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            total += count;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    report(state);
}

// The same loop into a fresh block of the whole size, as a whole-file reader must have one.
void freadIntoNewBlock(benchmark::State& state) {
    const Files& made = files();
    for (auto _ : state) {
        std::FILE* file = std::fopen(made.plain.c_str(), "rb");
        // A new whole-size block is allocated and freed on each iteration, so that cost is part of
        // the time.
        char* block = static_cast<char*>(std::malloc(fileSize));
        const size_t count = std::fread(block, 1, fileSize, file);
        std::fclose(file);
        benchmark::DoNotOptimize(count);
        // Reading a byte from the middle of the block keeps the fread from being treated as
        // unused.
        benchmark::DoNotOptimize(block[fileSize / 2]);
        std::free(block);
    }
    report(state);
}

void readWholeFileFromDisk(benchmark::State& state) {
    const Files& made = files();
    for (auto _ : state) {
        const std::string text = Tarrow::readWholeFile(made.plain);
        benchmark::DoNotOptimize(text.data());
    }
    report(state);
}

void binaryInputFromDisk(benchmark::State& state) {
    const Files& made = files();
    for (auto _ : state) {
        Tarrow::BinaryInput input(made.plain, Tarrow::ENDIAN_LITTLE);
        benchmark::DoNotOptimize(input.getCArray());
    }
    report(state);
}

void readWholeFileFromZip(benchmark::State& state) {
    const Files& made = files();
    for (auto _ : state) {
        const std::string text = Tarrow::readWholeFile(made.member);
        benchmark::DoNotOptimize(text.data());
    }
    report(state);
}

void binaryInputFromZip(benchmark::State& state) {
    const Files& made = files();
    for (auto _ : state) {
        Tarrow::BinaryInput input(made.member, Tarrow::ENDIAN_LITTLE);
        benchmark::DoNotOptimize(input.getCArray());
    }
    report(state);
}

} // namespace

// Each read takes far longer than a microsecond, so all six rows report milliseconds.
BENCHMARK(freadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(freadIntoNewBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(readWholeFileFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(binaryInputFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(readWholeFileFromZip)->Unit(benchmark::kMillisecond);
BENCHMARK(binaryInputFromZip)->Unit(benchmark::kMillisecond);
