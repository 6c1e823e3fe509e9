// Reading and writing a large scene-like Any text, against reading the same data as JSON with
// nlohmann::json (a reference point in this benchmark only).
#include <Tarrow/core/Any.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace Tarrow;

namespace {

// 20 << 20 is 20,971,520 bytes; the corpus keeps adding entities until its size estimate reaches
// this.
constexpr size_t targetBytes = 20u << 20;

Any vector3(double x, double y, double z) {
    Any value(Any::ARRAY, "Vector3");
    value.append(x, y, z);
    return value;
}

// The fields vary with i so entities differ, but they repeat in short cycles. Models cycle through
// 97 names and textures through 13, and every i divisible by 3 is invisible. For i = 100 that
// gives model3, visible true and brick_9.
Any entity(int i) {
    Any value(Any::TABLE, "VisibleEntity");
    value.set("model", format("model%d", i % 97));
    value.set("visible", (i % 3) != 0);
    Any frame(Any::ARRAY, "CFrame::fromXYZYPRDegrees");
    frame.append(i * 0.25, -1.5 + i % 11, 1000.0 / (i + 1));
    frame.append(i % 360, 12.5, -0.125);
    value.set("frame", frame);
    Any track(Any::ARRAY);
    for (int k = 0; k < 6; ++k) {
        track.append(vector3(k, k * 0.5 + i, -k * 0.03125));
    }
    value.set("track", track);
    Any material(Any::TABLE, "UniversalMaterial::Specification");
    material.set("lambertian", format("textures/brick_%d.png", i % 13));
    material.set("glossy", vector3(0.04, 0.04, 0.04));
    material.set("emissive", "none");
    value.set("material", material);
    // The quotes and the tab make both the writers and the readers handle escapes.
    value.set("note", "A \"quoted\" line\twith escapes");
    return value;
}

/**
 One scene-like value, its Any text and its JSON twin (the same data with the names dropped). The
 texts differ in size (and nlohmann's indented dump is bigger still), so each benchmark also
 counts the entities it read or wrote: items per second compare the same work.
*/
struct Corpus {
    Any value;
    std::string anyText;
    std::string jsonText;
    int64_t entityCount = 0;

    Corpus() {
        Any entities(Any::TABLE);
        TextOutput::Settings settings;
        settings.wrapMode = TextOutput::Settings::NO_WRAP;
        size_t approximateBytes = 0;
        // The estimate is the first entity's text size times the entity count. After step i it
        // equals first × (i + 1), so dividing by i is exact. With a 600-byte first entity it runs
        // 600, 1200, 1800 and so on. Keys and table syntax are not counted, so the real text comes
        // out somewhat larger.
        for (int i = 0; approximateBytes < targetBytes; ++i) {
            const Any e = entity(i);
            entities.set(format("entity%06d", i), e);
            entityCount = i + 1;
            if (i == 0) {
                approximateBytes = e.unparse(settings).size();
            } else {
                approximateBytes = approximateBytes / size_t(i) * size_t(i + 1);
            }
        }
        value = Any(Any::TABLE, "Scene");
        value.set("name", "Generated");
        value.set("entities", entities);
        // Written without wrapping, like writeAny's output, so anyText's size matches what
        // writeAny produces.
        anyText = value.unparse(settings);
        TextOutput json(settings);
        value.serialize(json, true, true);
        jsonText = json.commitString();
    }
};

// Built once on first use as a function-local static. Every benchmark calls this before its timed
// loop, so building the corpus is never timed.
const Corpus& corpus() {
    static const Corpus instance;
    return instance;
}

void parseAny(benchmark::State& state) {
    const std::string& text = corpus().anyText;
    for (auto _ : state) {
        // A fresh Any each iteration, so every parse starts from an empty value; its destruction
        // is timed too.
        Any value;
        value.parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus().entityCount);
}
BENCHMARK(parseAny)->Unit(benchmark::kMillisecond);

void parseJsonWithNlohmann(benchmark::State& state) {
    const std::string& text = corpus().jsonText;
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus().entityCount);
}
BENCHMARK(parseJsonWithNlohmann)->Unit(benchmark::kMillisecond);

void writeAny(benchmark::State& state) {
    const Corpus& data = corpus();
    TextOutput::Settings settings;
    settings.wrapMode = TextOutput::Settings::NO_WRAP;
    for (auto _ : state) {
        std::string text = data.value.unparse(settings);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.anyText.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * data.entityCount);
}
BENCHMARK(writeAny)->Unit(benchmark::kMillisecond);

void writeJsonWithNlohmann(benchmark::State& state) {
    // The JSON is parsed once, outside the loop, so only dump is timed. dump(4) indents by four
    // spaces, so the byte count comes from the actual output rather than from jsonText.
    const nlohmann::json value = nlohmann::json::parse(corpus().jsonText);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = value.dump(4);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus().entityCount);
}
BENCHMARK(writeJsonWithNlohmann)->Unit(benchmark::kMillisecond);

} // namespace
