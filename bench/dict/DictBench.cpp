// The dictionary program end to end, headless, on the full dictionary:
// start-up to a shown main window against decoding the file alone, searches
// with their classification against the engine's bare scan, and Enter typed
// into the window until the final counts are painted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/BenchMemory.h"
#include "classlib/Forms.h"
#include "dict/DataFiles.h"
#include "dict/DictionaryProgram.h"
#include "dict/LoadingForm.h"
#include "dict/MainForm.h"
#include "platform/drivers/headless/Headless.h"
#include "unicode/WideUnicode.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, Ms(t0, Clock::now()));
  }
  return best;
}

}  // namespace

int main() {
  const std::string file = HK_PROGRAM_DIR "/edict.txt";
  if (!std::ifstream(file)) {
    std::fprintf(stderr, "bench_dict: %s not found\n", file.c_str());
    return 1;
  }
  SelectPlatformDriver("headless");
  InitializeDictionaryProgram();
  ConfigFileName = "/nonexistent/config.txt";
  DictFileName = file;

  // Start-up as the program runs it, first, so the peak is the program's own.
  auto t0 = Clock::now();
  Application->Initialize();
  TLoadingForm* loading = CreateFormOf<TLoadingForm>(Application);
  loading->Show();
  loading->Update();
  DictionaryText = std::make_shared<const WideString>(ReadDictionaryText(file));
  LoadMarkersFrom(HK_PROGRAM_DIR "/markers.txt");
  Application->CreateForm(HanakumoForm);
  HanakumoForm->Show();
  HanakumoForm->Update();
  FreeComponent(loading);
  const double startup = Ms(t0, Clock::now());
  const double startupPeak = PeakMiB();
  const double textMiB = static_cast<double>(DictionaryText->size() * sizeof(char16_t)) / (1 << 20);

  if (const char* loop = std::getenv("HK_BENCH_LOOP")) {
    // For a profiler: one query searched over and over.
    HanakumoForm->edtSearch->SetText(UTF8ToWide(std::string(loop)));
    for (int i = 0; i < 300; ++i) {
      WORD key = VK_RETURN;
      HanakumoForm->edtSearchKeyDown(HanakumoForm->edtSearch, key, 0);
    }
    return 0;
  }
  HanakumoForm->edtSearch->SetFocus();
  for (const char16_t* word : {u"water", u"みず", u"水", u"ter", u"a"}) {
    const WideString query(word);
    const std::string name = WideToUTF8(query);
    // The bare scan: the same engine and text, no handler.
    TURESearch bare(nullptr);
    int64_t matches = 0;
    bare.OnMatch = [&](int64_t, int64_t) { ++matches; };
    const double scan = Best(3, [&] {
      matches = 0;
      bare.ClearMatches();
      bare.PreparePattern(query, 8);
      bare.FindAllMatches(*DictionaryText);
    });
    bare.ClearMatches();  // its records would count in our search's peak
    HanakumoForm->edtSearch->SetText(query);
    double peak = 0, before = 0;
    const double search = Best(2, [&] {
      ResetPeak();
      before = RssMiB();
      WORD key = VK_RETURN;
      HanakumoForm->edtSearchKeyDown(HanakumoForm->edtSearch, key, 0);
      peak = std::max(peak, PeakMiB());
    });
    std::printf("ROW | search \"%s\": %lld matches, %d exact + %d similar entries, peak %.0f MiB = %.2f x the text (%.0f MiB before) | ours %.2f ms | bare scan %.2f ms | ratio %.2f\n",
                name.c_str(), static_cast<long long>(matches), HanakumoForm->ExactCount(), HanakumoForm->SimiliarCount(),
                peak, peak / textMiB, before, search, scan, search / scan);
    if (name != "water" && name != "a") continue;
    // What a user feels: Enter pressed in the search box until the window has
    // painted the final counts (the search runs inside the key's message).
    double felt = 1e300;
    for (int run = 0; run < 2; ++run) {
      HanakumoForm->edtSearch->SetFocus();  // the last search gave it to the list
      HeadlessPumpMessages();
      auto t1 = Clock::now();
      HeadlessKeyPress(VK_RETURN);
      HeadlessPumpMessages();
      felt = std::min(felt, Ms(t1, Clock::now()));
    }
    const std::string counts = HanakumoForm->lblExactMatch->Caption() + ", " + HanakumoForm->lblSimiliarMatch->Caption();
    std::printf("ROW | Enter to final counts painted, \"%s\" (%s), headless window | ours %.2f ms | bare scan %.2f ms | ratio %.2f\n",
                name.c_str(), counts.c_str(), felt, scan, felt / scan);
  }
  // Decoding the file alone, last: its copies would stay in the process's
  // memory and count in the searches' peaks.
  std::string raw;
  {
    std::stringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    raw = bytes.str();
  }
  const double decode = Best(3, [&] { volatile size_t n = UTF8ToWide(raw).size(); (void)n; });
  std::printf("ROW | start-up to a shown main window, %zu MB dictionary, peak %.0f MiB = %.2f x the UTF-16 text | ours %.2f ms | UTF-8 decoding alone %.2f ms | ratio %.2f\n",
              raw.size() >> 20, startupPeak, startupPeak / textMiB, startup, decode, startup / decode);

  DoneApplication();
  return 0;
}
