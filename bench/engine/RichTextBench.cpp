// What a chat pane costs next to the bare text renderer: 10,000 chat lines
// (a coloured name and a message) appended to a rich text view capped at 200
// lines, then drawn once, beside the renderer drawing the same 10,000 lines'
// text; and a full layout of a 200-line view for a new width (with the
// render of what it shows) beside the renderer drawing those 200 lines. The
// view runs in the whole engine (host window on the headless display). The
// per-line costs and the ratios of the medians are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/text/TextRenderer.h"
#include "engine/objects/model/Scene.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/RichText.h"
#include "platform/display/Display.h"
#include "platform/log/DailyLog.h"

namespace {

constexpr int kAppendedLines = 10000;
constexpr int kCap = 200;
constexpr int kViewWidth = 360;
constexpr int kViewHeight = 200;
constexpr int kFontSize = 14;

class BenchScene : public Scene {
 public:
  using Scene::OnCopyData;
  void OnCopyData(const plat::COPYDATASTRUCT&) {}
};

// The host window on the headless display and its engine, made once.
struct Engine {
  Engine() {
    plat::SetLogFilesEnabled(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::DisplayConfig config;
    config.backend = plat::DisplayBackend::Headless;
    display = std::make_unique<plat::ScopedDisplay>(config);
    host = std::make_unique<EngineHostWindow>();
    plat::DisplayWindowDesc desc;
    desc.title = "bench";
    desc.width = 640;
    desc.height = 480;
    ok = display->ok() && host->CreateWnd(desc);
    scene = new BenchScene();
    ok = ok && host->InitEngine(MakeRootScene(scene)) != 0;
  }
  // A chat pane: links, selection, the end kept in view, a scroll bar.
  RichText* MakeView() {
    auto* view = new RichText();
    scene->RegisterObject(view);
    view->SetPosition(320, 240);
    view->Create(kViewWidth, kViewHeight,
                 RTV_LINKS | RTV_ON_CREATED | RTV_SELECTABLE | RTV_KEEP_VISIBLE | RTV_SCROLLBARS,
                 RTV_PLAIN_BACKGROUND);
    view->SetFontSize(kFontSize);
    view->SetMaxLines(kCap);
    view->Show();
    return view;
  }

  std::unique_ptr<plat::ScopedDisplay> display;
  std::unique_ptr<EngineHostWindow> host;
  BenchScene* scene = nullptr;
  bool ok = false;
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

// Line i as markup, and its text as the renderer draws it.
struct ChatLine {
  std::string markup;
  std::string text;
};
std::vector<ChatLine> MakeLines(int count) {
  const char* names[] = {"张三", "李四", "王五", "赵六"};
  const char* colours[] = {"255", "32768", "16711680", "8388736"};
  std::vector<ChatLine> lines;
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i % 4];
    const std::string message = "这把出对子 " + std::to_string(i) + " 号，等会儿再炸";
    lines.push_back(
        {"<c=" + std::string(colours[i % 4]) + ">" + name + "<>: " + message + "\n", name + ": " + message});
  }
  return lines;
}

TextStyle LineStyle() {
  TextStyle style;
  std::strcpy(style.face, "宋体");
  style.size = kFontSize;
  style.weight = 400;
  style.wrap = 0;
  style.alpha = 255;
  return style;
}

void AppendView(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.ok) {
    state.SkipWithError("no engine");
    return;
  }
  const std::vector<ChatLine> lines = MakeLines(kAppendedLines);
  RichText* view = engine.MakeView();
  for (auto _ : state) {
    view->Clear();
    for (const ChatLine& line : lines) view->AppendText(line.markup.c_str());
    view->Render(true);
    benchmark::ClobberMemory();
  }
  if (view->GetLayout().lineCount != kCap) state.SkipWithError("the cap did not hold");
  state.counters["lines"] = kAppendedLines;
}

// The bare side: the renderer drawing the text of `count` chat lines.
void DrawLinesBare(benchmark::State& state, int count) {
  const std::vector<ChatLine> lines = MakeLines(count);
  TextRenderer renderer;
  renderer.Init();
  renderer.SetStyle(LineStyle());
  std::vector<uint32_t> pixels(size_t(kViewWidth) * kFontSize, 0xFFFFFFFFu);
  for (auto _ : state) {
    for (const ChatLine& line : lines)
      renderer.DrawText(reinterpret_cast<uint8_t*>(pixels.data()), kViewWidth, kFontSize, 0, 0,
                        line.text.c_str());
    benchmark::ClobberMemory();
  }
}

void AppendBare(benchmark::State& state) {
  DrawLinesBare(state, kAppendedLines);
}

void RelayoutView(benchmark::State& state) {
  Engine& engine = TheEngine();
  if (!engine.ok) {
    state.SkipWithError("no engine");
    return;
  }
  RichText* view = engine.MakeView();
  for (const ChatLine& line : MakeLines(kCap)) view->AppendText(line.markup.c_str());
  view->Render(true);
  const int32_t height = view->GetViewHeight();
  int32_t width = view->GetViewWidth();
  for (auto _ : state) {
    width = width == kViewWidth - 16 ? kViewWidth - 17 : kViewWidth - 16;
    view->SetViewSize(width, height);
    benchmark::ClobberMemory();
  }
}

void RelayoutBare(benchmark::State& state) {
  DrawLinesBare(state, kCap);
}

void PrintRatios(const bench::MedianReporter& reporter) {
  const double append = reporter.RealNanoseconds("append_view"),
               appendBare = reporter.RealNanoseconds("append_bare");
  const double relayout = reporter.RealNanoseconds("relayout_view");
  const double relayoutBare = reporter.RealNanoseconds("relayout_bare");
  std::printf("\n%-34s %12s %12s %8s\n", "medians", "view us", "bare us", "ratio");
  std::printf("%-34s %12.2f %12.2f %8.2f\n", "append 10000 lines, cap 200", append / 1e3, appendBare / 1e3,
              bench::Ratio(append, appendBare));
  std::printf("%-34s %12.3f %12.3f %8.2f\n", "  per line", append / 1e3 / kAppendedLines,
              appendBare / 1e3 / kAppendedLines, bench::Ratio(append, appendBare));
  std::printf("%-34s %12.2f %12.2f %8.2f\n", "full layout of 200 lines", relayout / 1e3, relayoutBare / 1e3,
              bench::Ratio(relayout, relayoutBare));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("append_view", AppendView)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("append_bare", AppendBare)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("relayout_view", RelayoutView)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("relayout_bare", RelayoutBare)->Unit(benchmark::kMicrosecond);
  bench::InitializeWithRepetitions(argc, argv, 5);
  return bench::RunWithMedians(PrintRatios);
}
