// How close the demo's depth of field and the engine's come to a real thin lens, and what each costs.
// The true image of the atrium through the scene camera's lens is the average of pinhole images
// taken from points spread evenly over the aperture, each sheared so that the plane in focus stays
// put. Both effects then blur the one sharp pinhole image from the lens centre; each result is
// exposed by the film and compared with the exposed true image (PSNR, higher is closer). The GPU
// time of each effect on that frame comes from timer queries, the two measured by turns in one run.
// Needs a display (Xvfb will do).
//
// TARROW_LENS_SAMPLES sets the number of pinhole images (default 96). Images go to /tmp/tarrow-bench/.
#include "demoBench.h"

#include "MarloDoF.h"

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/Film.h>
#include <Tarrow/math/Projection.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Tarrow;

/** The lit frame the road leaves before any lens effect, seen from a pinhole at lensOffset. */
std::shared_ptr<Image4> pinholeFrame(TarrowBench::DemoBenchApp& app, const Vector2& lensOffset) {
    const std::shared_ptr<Camera> camera = app.activeCamera();
    const DepthOfFieldSettings lens = app.sceneLens();
    CoordinateFrame frame = app.sceneFrame();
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

double psnr(const Image4& a, const Image4& b) {
    double sum = 0.0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            const Color4 d = a.get(x, y) - b.get(x, y);
            sum += double(d.r) * d.r + double(d.g) * d.g + double(d.b) * d.b;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return 10.0 * std::log10(1.0 / std::max(mse, 1e-12));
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
    const char* samplesText = std::getenv("TARROW_LENS_SAMPLES");
    const int samples = samplesText != nullptr ? std::max(1, std::atoi(samplesText)) : 96;
    const DepthOfFieldSettings lens = app->sceneLens();
    const std::shared_ptr<Camera> camera = app->activeCamera();

    for (auto _ : state) {
        // The true image: the average over the aperture.
        std::shared_ptr<Image4> sum;
        for (int i = 0; i < samples; ++i) {
            const std::shared_ptr<Image4> view = pinholeFrame(*app, diskPoint(i, samples) * lens.lensRadius());
            if (sum == nullptr) {
                sum = view;
                continue;
            }
            for (int y = 0; y < int(sum->height()); ++y) {
                for (int x = 0; x < int(sum->width()); ++x) {
                    sum->set(x, y, sum->get(x, y) + view->get(x, y));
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
        const std::shared_ptr<Image4> pinhole = exposed(*app, *pinholeFrame(*app, Vector2(0.0f, 0.0f)));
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
        TarrowBench::saveImage(*truth, "lens-truth");
        TarrowBench::saveImage(*pinhole, "lens-pinhole");
        TarrowBench::saveImage(*ours, "lens-MarloDoF");
        TarrowBench::saveImage(*engine, "lens-DepthOfField");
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
 time, their ratio, and each pass's time from the profiler.
*/
void effectTimes(benchmark::State& state) {
    TarrowBench::DemoBenchApp* app = TarrowBench::demoApp("DepthOfFieldQualityBench");
    if (app == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const std::shared_ptr<Camera> camera = app->activeCamera();
    camera->setFrame(app->sceneFrame());
    camera->setFrame(app->sceneFrame());
    camera->depthOfFieldSettings() = app->sceneLens();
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
        ++turns;
        state.SetIterationTime(a + b);
    }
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

} // namespace
