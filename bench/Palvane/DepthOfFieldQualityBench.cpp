// How close the demo's depth of field and the engine's come to a real thin lens, and what each costs.
// The true image of the atrium through the scene camera's lens is the average of pinhole images
// taken from points spread evenly over the aperture, each sheared so that the plane in focus stays
// put. Both effects then blur the one sharp pinhole image from the lens centre; each result is
// exposed by the film and compared with the exposed true image (PSNR, higher is closer). The GPU
// time of each effect on that frame comes from timer queries, the two measured by turns in one run.
// Besides the whole frame, the near field is scored on its own: the pixels within 32 px of a near
// silhouette (an edge where a pixel in front of the focus plane, blurred by a circle of more than a
// pixel, meets one whose circle is at least 2 px smaller) at which the true image differs from the
// pinhole image. Needs a display (Xvfb will do).
//
// The view is the scene camera's unless arguments name another:
//   --frame=x,y,z,yaw,pitch,roll   camera position (m) and angles (degrees), as CFrame::fromXYZYPRDegrees
//   --focus=metres                 distance of the plane in focus
//   --lens-radius=metres
//   --lens-samples=count           pinhole images averaged for the true image (default 96, or
//                                  TARROW_LENS_SAMPLES)
// Images go to /tmp/tarrow-bench/ (lens-nearBand.png marks the scored near band in the true image).
#include "demoBench.h"

#include "MarloDoF.h"

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/Film.h>
#include <Tarrow/math/Projection.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Tarrow;

/** What the arguments asked for; whatever they leave out comes from the scene's camera. */
struct ViewArguments {
    std::optional<CoordinateFrame> frame;
    std::optional<float> focus;
    std::optional<float> lensRadius;
    std::optional<int> lensSamples;
};

ViewArguments& viewArguments() {
    static ViewArguments arguments;
    return arguments;
}

/** The camera frame and lens of the measured view. */
struct View {
    CoordinateFrame frame;
    DepthOfFieldSettings lens;
};

View chosenView(const TarrowBench::DemoBenchApp& app) {
    const ViewArguments& arguments = viewArguments();
    View view{arguments.frame.value_or(app.sceneFrame()), app.sceneLens()};
    if (arguments.focus) {
        view.lens.setFocusPlaneZ(-*arguments.focus);
    }
    if (arguments.lensRadius) {
        view.lens.setLensRadius(*arguments.lensRadius);
    }
    return view;
}

int lensSamples() {
    if (viewArguments().lensSamples) {
        return *viewArguments().lensSamples;
    }
    const char* samplesText = std::getenv("TARROW_LENS_SAMPLES");
    return samplesText != nullptr ? std::max(1, std::atoi(samplesText)) : 96;
}

/** The lit frame the road leaves before any lens effect, seen from a pinhole at lensOffset. */
std::shared_ptr<Image4> pinholeFrame(TarrowBench::DemoBenchApp& app, const View& view, const Vector2& lensOffset) {
    const std::shared_ptr<Camera> camera = app.activeCamera();
    const DepthOfFieldSettings& lens = view.lens;
    CoordinateFrame frame = view.frame;
    frame.translation += frame.rotation * Vector3(lensOffset.x, lensOffset.y, 0.0f);
    camera->setFrame(frame);
    camera->setFrame(frame);
    // A point on the focus plane moves on screen by offset x pixels-per-metre / depth; the
    // projection moves it back, so only what lies off that plane spreads.
    const float k = -camera->projection().pixelsPerMeterAtUnitDepth(app.renderDevice()->viewport());
    const float shift = k / -lens.focusPlaneZ();
    camera->projection().setPixelOffset(Vector2(lensOffset.x * shift, -lensOffset.y * shift));
    camera->depthOfFieldSettings().setEnabled(false);
    app.setVisualizeMode(MarloDoF::NONE);
    app.oneFrame();
    camera->projection().setPixelOffset(Vector2(0.0f, 0.0f));
    return app.m_frameBuffer->texture(GL_COLOR_ATTACHMENT0)->toImage4();
}

/** What the film shows of a radiance image: the values on screen, in [0, 1]. */
std::shared_ptr<Image4> exposed(TarrowBench::DemoBenchApp& app, const Image4& radiance) {
    std::vector<float> texels(size_t(radiance.width()) * size_t(radiance.height()) * 4);
    for (int y = 0; y < int(radiance.height()); ++y) {
        for (int x = 0; x < int(radiance.width()); ++x) {
            const Color4 c = radiance.get(x, y);
            float* t = &texels[(size_t(y) * size_t(radiance.width()) + size_t(x)) * 4];
            t[0] = c.r;
            t[1] = c.g;
            t[2] = c.b;
            t[3] = 1.0f;
        }
    }
    const std::shared_ptr<Texture> input = Texture::fromMemory(
        "radiance", texels.data(), ImageFormat::RGBA32F(), int(radiance.width()), int(radiance.height()), 1,
        ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer(), Texture::Preprocess::none());
    std::shared_ptr<Texture> output;
    app.m_film->exposeAndRender(app.renderDevice(), app.activeCamera()->filmSettings(), input, output);
    return output->toImage4();
}

/** PSNR over the pixels the mask marks (all of them without a mask). */
double psnr(const Image4& a, const Image4& b, const std::vector<bool>* mask = nullptr) {
    double sum = 0.0;
    size_t count = 0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            if (mask != nullptr && !(*mask)[size_t(y) * a.width() + size_t(x)]) {
                continue;
            }
            const Color4 d = a.get(x, y) - b.get(x, y);
            sum += double(d.r) * d.r + double(d.g) * d.g + double(d.b) * d.b;
            ++count;
        }
    }
    const double mse = sum / (3.0 * double(std::max<size_t>(count, 1)));
    return 10.0 * std::log10(1.0 / std::max(mse, 1e-12));
}

/**
 The signed circle of confusion (pixels, positive in front of the focus plane) of every pixel of
 the depth buffer, in the order the colour read-backs use.
*/
std::vector<float> circlesOfConfusion(TarrowBench::DemoBenchApp& app) {
    const std::shared_ptr<Texture>& depth = app.m_depthBuffer;
    std::vector<float> depths(size_t(depth->width()) * size_t(depth->height()));
    glPushAttrib(GL_TEXTURE_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, depth->openGLID());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    glPopAttrib();
    const std::shared_ptr<Camera> camera = app.activeCamera();
    const Vector3 clip = camera->projection().depthClipInfo();
    const Rect2D viewport = app.renderDevice()->viewport();
    for (float& value : depths) {
        const float z = clip.x / (value * clip.y + clip.z);
        value = camera->circleOfConfusionRadiusPixels(z, viewport);
        if (!std::isfinite(value)) {
            value = 0.0f;
        }
    }
    return depths;
}

/**
 The pixels within `reach` of a near silhouette at which the true image differs from the pinhole
 one. A near silhouette is a pixel in front of the focus plane, blurred by more than a pixel, beside
 one whose circle is at least 2 px smaller: a near object's edge over what lies behind it, not a
 surface that merely passes through the focus plane.
*/
std::vector<bool> nearSilhouetteBand(const std::vector<float>& circles, const Image4& truth, const Image4& pinhole,
                                     int reach) {
    const int width = int(truth.width());
    const int height = int(truth.height());
    const auto circle = [&](int x, int y) { return circles[size_t(y) * width + size_t(x)]; };
    std::vector<bool> band(size_t(width) * size_t(height), false);
    std::vector<Vector2int32> disk;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if (dx * dx + dy * dy <= reach * reach) {
                disk.push_back(Vector2int32(dx, dy));
            }
        }
    }
    std::vector<bool> near(band.size(), false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float c = circle(x, y);
            if (c <= 1.0f) {
                continue;
            }
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                if (n[0] >= 0 && n[0] < width && n[1] >= 0 && n[1] < height && circle(n[0], n[1]) < c - 2.0f) {
                    near[size_t(y) * width + size_t(x)] = true;
                }
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!near[size_t(y) * width + size_t(x)]) {
                continue;
            }
            for (const Vector2int32& d : disk) {
                const int bx = x + d.x;
                const int by = y + d.y;
                if (bx >= 0 && bx < width && by >= 0 && by < height) {
                    band[size_t(by) * width + size_t(bx)] = true;
                }
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4 d = truth.get(x, y) - pinhole.get(x, y);
            if (std::max({std::fabs(d.r), std::fabs(d.g), std::fabs(d.b)}) <= 1.0f / 255.0f) {
                band[size_t(y) * width + size_t(x)] = false;
            }
        }
    }
    return band;
}

/** Points spread evenly over the unit disk (a sunflower spiral). */
Vector2 diskPoint(int i, int count) {
    const float radius = std::sqrt((float(i) + 0.5f) / float(count));
    const float angle = float(i) * 2.39996323f;
    return Vector2(radius * std::cos(angle), radius * std::sin(angle));
}

void depthOfFieldQuality(benchmark::State& state) {
    TarrowBench::DemoBenchApp* app = TarrowBench::demoApp("DepthOfFieldQualityBench");
    if (app == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const int samples = lensSamples();
    const View view = chosenView(*app);
    const DepthOfFieldSettings& lens = view.lens;
    const std::shared_ptr<Camera> camera = app->activeCamera();
    camera->depthOfFieldSettings() = lens;

    for (auto _ : state) {
        // The true image: the average over the aperture.
        std::shared_ptr<Image4> sum;
        for (int i = 0; i < samples; ++i) {
            const std::shared_ptr<Image4> image = pinholeFrame(*app, view, diskPoint(i, samples) * lens.lensRadius());
            if (sum == nullptr) {
                sum = image;
                continue;
            }
            for (int y = 0; y < int(sum->height()); ++y) {
                for (int x = 0; x < int(sum->width()); ++x) {
                    sum->set(x, y, sum->get(x, y) + image->get(x, y));
                }
            }
        }
        for (int y = 0; y < int(sum->height()); ++y) {
            for (int x = 0; x < int(sum->width()); ++x) {
                sum->set(x, y, sum->get(x, y) * (1.0f / float(samples)));
            }
        }
        const std::shared_ptr<Image4> truth = exposed(*app, *sum);

        // The sharp image from the lens centre, then the two effects on the same frame.
        const std::shared_ptr<Image4> pinhole = exposed(*app, *pinholeFrame(*app, view, Vector2(0.0f, 0.0f)));
        camera->depthOfFieldSettings() = lens;
        const std::vector<bool> band = nearSilhouetteBand(circlesOfConfusion(*app), *truth, *pinhole, 32);
        camera->depthOfFieldSettings() = lens;
        app->setVisualizeMode(MarloDoF::NONE);
        app->oneFrame();
        const std::shared_ptr<Image4> ours =
            exposed(*app, *app->m_frameBuffer->texture(GL_COLOR_ATTACHMENT0)->toImage4());
        app->setVisualizeMode(MarloDoF::SHOW_ENGINE_EFFECT);
        app->oneFrame();
        const std::shared_ptr<Image4> engine =
            exposed(*app, *app->m_frameBuffer->texture(GL_COLOR_ATTACHMENT0)->toImage4());
        app->setVisualizeMode(MarloDoF::NONE);

        state.counters["psnr_MarloDoF"] = psnr(*ours, *truth);
        state.counters["psnr_DepthOfField"] = psnr(*engine, *truth);
        state.counters["psnr_noBlur"] = psnr(*pinhole, *truth);
        state.counters["nearBand_MarloDoF"] = psnr(*ours, *truth, &band);
        state.counters["nearBand_DepthOfField"] = psnr(*engine, *truth, &band);
        state.counters["nearBand_noBlur"] = psnr(*pinhole, *truth, &band);
        state.counters["nearBand_pixels"] = double(std::count(band.begin(), band.end(), true));
        TarrowBench::saveImage(*truth, "lens-truth");
        TarrowBench::saveImage(*pinhole, "lens-pinhole");
        TarrowBench::saveImage(*ours, "lens-MarloDoF");
        TarrowBench::saveImage(*engine, "lens-DepthOfField");
        // The scored band, marked in the true image.
        Image4& marked = *truth;
        for (int y = 0; y < int(marked.height()); ++y) {
            for (int x = 0; x < int(marked.width()); ++x) {
                if (band[size_t(y) * marked.width() + size_t(x)]) {
                    marked.set(x, y, marked.get(x, y) * 0.5f + Color4(0.5f, 0.0f, 0.5f, 0.5f));
                }
            }
        }
        TarrowBench::saveImage(marked, "lens-nearBand");
    }
    state.SetLabel(std::to_string(samples) + " lens samples");
}
BENCHMARK(depthOfFieldQuality)->Iterations(1)->Unit(benchmark::kSecond);

/** GPU seconds of one run of pass, from two timestamps around it. */
template <class Pass>
double gpuSeconds(Pass pass) {
    GLuint queries[2];
    glGenQueries(2, queries);
    glQueryCounter(queries[0], GL_TIMESTAMP);
    pass();
    glQueryCounter(queries[1], GL_TIMESTAMP);
    GLuint64 start = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &end);
    glDeleteQueries(2, queries);
    return double(end - start) * 1e-9;
}

/** CPU time of every thread of the process: the software rasteriser's threads do the GPU's work. */
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

/**
 CPU seconds the process spends on one run of pass, all of its work finished. On a shared machine
 the wall time of the rasteriser's threads grows with the load; the work they do varies less.
*/
template <class Pass>
double workSeconds(Pass pass) {
    glFinish();
    const double start = processSeconds();
    pass();
    glFinish();
    return processSeconds() - start;
}

/** The middle value (the mean of the two middle ones for an even count). */
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

/** Each pass's mean GPU time over a few runs, from the profiler's timestamps, as counters. */
template <class Pass>
void profilePasses(benchmark::State& state, const std::string& prefix, Pass pass) {
    constexpr int runs = 5;
    std::map<std::string, double> passes;
    Profiler::setEnabled(true);
    Profiler::nextFrame();
    for (int i = 0; i < runs; ++i) {
        pass();
        Profiler::nextFrame();
        Array<const Array<Profiler::Event>*> threads;
        Profiler::getEvents(threads);
        for (const Array<Profiler::Event>* events : threads) {
            for (const Profiler::Event& event : *events) {
                if (!std::isnan(event.gpuDuration())) {
                    passes[event.name] += event.gpuDuration();
                }
            }
        }
    }
    Profiler::setEnabled(false);
    for (const auto& [name, seconds] : passes) {
        state.counters[prefix + "_" + name] = 1000.0 * seconds / runs;
    }
}

/**
 GPU time of both effects on the demo's sharp frame of the atrium, each into a target of its own.
 The two run alternately, in turns that swap which goes first, so a machine whose load changes
 during the run weighs on both alike; the iteration time is the pair's. Counters: each effect's mean
 time and their ratio; the median over the turns of the ratio of the two effects' GPU times and of
 the process CPU time each took (the work, which a loaded machine disturbs less); each pass's time
 from the profiler.
*/
void effectTimes(benchmark::State& state) {
    TarrowBench::DemoBenchApp* app = TarrowBench::demoApp("DepthOfFieldQualityBench");
    if (app == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const std::shared_ptr<Camera> camera = app->activeCamera();
    const View view = chosenView(*app);
    camera->setFrame(view.frame);
    camera->setFrame(view.frame);
    camera->depthOfFieldSettings() = view.lens;
    app->setVisualizeMode(MarloDoF::SHOW_INPUT);
    app->oneFrame();

    RenderDevice* rd = app->renderDevice();
    const std::shared_ptr<Texture> frame = app->m_frameBuffer->texture(GL_COLOR_ATTACHMENT0);
    const std::shared_ptr<Texture> color = Texture::createEmpty("color", frame->width(), frame->height(),
                                                                frame->format(), Texture::DIM_2D,
                                                                Texture::Settings::buffer());
    Texture::copy(frame, color, 0, 0, Vector2int16(0, 0), 0, rd, false);
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(Texture::createEmpty(
        "target", frame->width(), frame->height(), frame->format(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<MarloDoF> marlo = MarloDoF::create();
    const std::shared_ptr<DepthOfField> engine = DepthOfField::create();
    const auto ours = [&] { marlo->apply(rd, color, app->m_depthBuffer, camera, Vector2int16(0, 0), MarloDoF::NONE); };
    const auto theirs = [&] { engine->apply(rd, color, app->m_depthBuffer, camera, Vector2int16(0, 0)); };

    rd->pushState(target);
    // The first runs compile the shaders and make the buffers.
    ours();
    theirs();
    glFinish();
    double oursTotal = 0.0;
    double theirsTotal = 0.0;
    std::vector<double> gpuRatios;
    std::vector<double> workRatios;
    int turns = 0;
    for (auto _ : state) {
        double a = 0.0;
        double b = 0.0;
        if (turns % 2 == 0) {
            a = gpuSeconds(ours);
            b = gpuSeconds(theirs);
        } else {
            b = gpuSeconds(theirs);
            a = gpuSeconds(ours);
        }
        oursTotal += a;
        theirsTotal += b;
        gpuRatios.push_back(a / std::max(b, 1e-12));
        if (turns % 2 == 0) {
            const double oursWork = workSeconds(ours);
            workRatios.push_back(oursWork / std::max(workSeconds(theirs), 1e-12));
        } else {
            const double theirsWork = workSeconds(theirs);
            workRatios.push_back(workSeconds(ours) / std::max(theirsWork, 1e-12));
        }
        ++turns;
        state.SetIterationTime(a + b);
    }
    state.counters["ratio_median"] = median(gpuRatios);
    state.counters["cpu_ratio_median"] = median(workRatios);
    state.counters["ms_MarloDoF"] = 1000.0 * oursTotal / std::max(turns, 1);
    state.counters["ms_DepthOfField"] = 1000.0 * theirsTotal / std::max(turns, 1);
    state.counters["ratio"] = oursTotal / std::max(theirsTotal, 1e-12);
    profilePasses(state, "ms", ours);
    profilePasses(state, "ms", theirs);
    rd->popState();
    app->setVisualizeMode(MarloDoF::NONE);
    state.SetLabel(std::string(camera->depthOfFieldSettings().model().toString()) + " 1280x720");
}
BENCHMARK(effectTimes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

/** Numbers separated by commas; false when the text holds anything else or not `count` of them. */
bool parseNumbers(const char* text, int count, float* values) {
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtof(text, &end);
        if (end == text || !std::isfinite(values[i]) || *end != (i + 1 < count ? ',' : '\0')) {
            return false;
        }
        text = end + 1;
    }
    return true;
}

/** Takes the view arguments out of argv (the rest is the benchmark library's); false on a bad one. */
bool takeViewArguments(int& argc, char** argv) {
    ViewArguments& arguments = viewArguments();
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const size_t length = std::strlen(name);
            return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
        };
        float numbers[6];
        if (const char* text = value("--frame=")) {
            if (!parseNumbers(text, 6, numbers)) {
                std::fprintf(stderr, "--frame takes x,y,z,yaw,pitch,roll: %s\n", text);
                return false;
            }
            arguments.frame = CoordinateFrame::fromXYZYPRDegrees(numbers[0], numbers[1], numbers[2], numbers[3],
                                                                 numbers[4], numbers[5]);
        } else if (const char* text = value("--focus=")) {
            if (!parseNumbers(text, 1, numbers) || numbers[0] <= 0.0f) {
                std::fprintf(stderr, "--focus takes a distance in metres: %s\n", text);
                return false;
            }
            arguments.focus = numbers[0];
        } else if (const char* text = value("--lens-radius=")) {
            if (!parseNumbers(text, 1, numbers) || numbers[0] < 0.0f) {
                std::fprintf(stderr, "--lens-radius takes a radius in metres: %s\n", text);
                return false;
            }
            arguments.lensRadius = numbers[0];
        } else if (const char* text = value("--lens-samples=")) {
            if (!parseNumbers(text, 1, numbers) || numbers[0] < 1.0f) {
                std::fprintf(stderr, "--lens-samples takes a count of at least 1: %s\n", text);
                return false;
            }
            arguments.lensSamples = int(numbers[0]);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!takeViewArguments(argc, argv)) {
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
