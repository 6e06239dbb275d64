// The host's preview fed as the application delegate feeds it: each new
// 'RGBX' picture is copied once into the view, which then paints it fitted,
// with both badges, into an offscreen 640x480 surface through QPainter. It
// prints the pictures painted per second on the benchmark's one thread.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "LumoraMac/Sources/VideoPreviewView.h"
#include "base/four_char_code.h"
#include "components/video/VideoFrameData.h"
#include "components/video/frame_image.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/appkit/qt/qt_drawing.h"
#include "platform/cg/image.h"

namespace {

component::VideoFrameData Picture(int width, int height) {
  component::VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = base::FourCharCode("RGBX");
  frame.stride = width * 4;
  frame.data.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < frame.data.size(); ++i)
    frame.data[i] = static_cast<char>(i * 7 / 5);
  return frame;
}

void BM_PreviewPaint(benchmark::State& state) {
  const component::VideoFrameData frame = Picture(
      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  appkit::HeadlessPreviewSurface surface;
  surface.set_size({640, 480});
  VideoPreviewView view(&surface);
  view.setShowSplashImage(false);
  view.setResolution(
      {static_cast<float>(frame.width), static_cast<float>(frame.height)});
  view.setResolutionHidden(false);
  view.setRecordTimerHidden(false);
  view.setRecordTime(65);
  QImage target(640, 480, QImage::Format_RGB32);
  for (auto _ : state) {
    std::unique_ptr<cg::Image> over = component::CreateImageOverFrame(frame);
    view.setFrameImage(cg::Image::CreateCopy(over->layout(), over->bytes(),
                                             over->length(), true));
    QPainter painter(&target);
    appkit::QtPainter adaptor(&painter, 480);
    surface.Paint(&adaptor);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pictures per second in items_per_second");
}

BENCHMARK(BM_PreviewPaint)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
