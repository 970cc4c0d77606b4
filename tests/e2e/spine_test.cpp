// SPDX-License-Identifier: MIT
// The running program as a user sees it: start-up, the loop's exits, the
// farewell banner, the screen it leaves, the background colour per block.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/image.h"
#include "e2e/run.h"

namespace {

const std::string banner = "You have been using Vuly v.4(SB)\n";

TEST(Spine, EveryWayOutEndsWithTheBanner) {
  for (const char* keys : {"q", "Q", "Esc", "Ctrl-C", "Break", "x y Esc", "@3 q"}) {
    e2e::result r = e2e::run({"--headless", "--fast", "--source=silence", std::string("--keys=") + keys});
    EXPECT_EQ(r.exit_code, 0) << keys << "\n" << r.err;
    EXPECT_NE(r.out.find(banner), std::string::npos) << keys << "\n" << r.out;
  }
}

TEST(Spine, SigtermRunsTheNormalShutDown) {
  e2e::options opt;
  opt.terminate_after_ms = 1500;
  e2e::result r = e2e::run({"--headless", "--source=silence"}, opt);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(Spine, ScreenshotShowsTheFrameOnTheBackground) {
  std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  e2e::result r = e2e::run({"--headless", "--fast", "--source=silence", "--keys=@2 q",
                            "--screenshot=s.png"}, opt);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  e2e::image img = e2e::read_png(dir + "/s.png");
  ASSERT_TRUE(img.ok());
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);

  const uint32_t border = e2e::dac_rgb(40, 40, 40);      // colour 13: border_color
  const uint32_t background = e2e::dac_rgb(0, 0, 20);    // colour 0: background_color
  for (int x = 62; x <= 578; ++x) {
    EXPECT_EQ(img.at(x, 98), border) << x;
    EXPECT_EQ(img.at(x, 382), border) << x;
  }
  for (int y = 98; y <= 382; ++y) {
    EXPECT_EQ(img.at(62, y), border) << y;
    EXPECT_EQ(img.at(578, y), border) << y;
  }
  // Inside the frame, above the bars of a silent spectrum, and the gap between
  // frame and bars.
  EXPECT_EQ(img.at(63, 99), background);
  EXPECT_EQ(img.at(300, 200), background);
  EXPECT_EQ(img.at(577, 381), background);
}

TEST(Spine, PpmScreenshotMatchesThePng) {
  std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  e2e::result a = e2e::run({"--headless", "--fast", "--source=silence", "--keys=@2 q",
                            "--screenshot=s.png"}, opt);
  e2e::result b = e2e::run({"--headless", "--fast", "--source=silence", "--keys=@2 q",
                            "--screenshot=s.ppm"}, opt);
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(b.exit_code, 0);
  e2e::image png = e2e::read_png(dir + "/s.png"), ppm = e2e::read_ppm(dir + "/s.ppm");
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(ppm.ok());
  EXPECT_EQ(png.rgb, ppm.rgb);
}

TEST(Spine, TheBackgroundFollowsTheLastBlocksClipping) {
  struct row { const char* source; uint32_t background; };
  const row rows[] = {
      {"--source=tone:1000,0", e2e::dac_rgb(20, 0, 0)},   // full scale reaches 0 and 255
      {"--source=tone:1000,-6", e2e::dac_rgb(0, 0, 20)},
      {"--source=silence", e2e::dac_rgb(0, 0, 20)},
  };
  for (const row& r : rows) {
    std::string dir = e2e::temp_dir();
    e2e::options opt;
    opt.cwd = dir;
    e2e::result res = e2e::run({"--headless", "--fast", r.source, "--keys=@4 q",
                                "--screenshot=s.ppm"}, opt);
    ASSERT_EQ(res.exit_code, 0) << r.source << "\n" << res.err;
    e2e::image img = e2e::read_ppm(dir + "/s.ppm");
    ASSERT_TRUE(img.ok()) << r.source;
    EXPECT_EQ(img.at(300, 150), r.background) << r.source;
  }
}

TEST(Spine, StatsCountTheBlocksTheLoopTook) {
  e2e::result r = e2e::run({"--headless", "--fast", "--source=noise", "--keys=@50 q", "--stats"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(blocks[^\n0-9]*([0-9]+))"))) << r.err;
  EXPECT_EQ(m[1], "50") << r.err;
}

}  // namespace

namespace {

// The column whose bar is tallest in the spectrum area of a screenshot.
int tallest_bar(const e2e::image& img) {
  const uint32_t bar = e2e::dac_rgb(30, 35, 60);  // colour 12: graph_color
  int best_x = -1, best_height = -1;
  for (int x = 64; x <= 576; ++x) {
    int height = 0;
    for (int y = 100; y <= 380; ++y) height += img.at(x, y) == bar;
    if (height > best_height) {
      best_height = height;
      best_x = x;
    }
  }
  return best_x;
}

TEST(Spine, AToneStandsInTheColumnOfItsBin) {
  // The card samples 44100 Hz as 1,000,000 / 22 Hz; tones on a bin's centre at that
  // rate. On the default linear axis column c shows bin c.
  const double card_rate = 1e6 / 22;
  for (int bin : {50, 200, 400}) {
    const double f = bin * card_rate / 1024;
    std::string dir = e2e::temp_dir();
    e2e::options opt;
    opt.cwd = dir;
    e2e::result r = e2e::run({"--headless", "--fast", "--source=tone:" + std::to_string(f),
                              "--keys=@3 q", "--screenshot=s.ppm"}, opt);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    e2e::image img = e2e::read_ppm(dir + "/s.ppm");
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(tallest_bar(img), 64 + bin) << f << " Hz";
  }
}

}  // namespace
