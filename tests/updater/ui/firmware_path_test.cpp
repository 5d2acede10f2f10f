// The path from the main window's menu to the updater on the virtual bench, offscreen: the main
// window ends with its firmware code and stops the station (the port closes); the updater then
// opens the same port with its own selector, takes the bench's board into its boot loader with
// the capture sequence, writes a program, verifies it and starts it.
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <chrono>
#include <functional>

#include "platform/port_change_monitor.h"
#include "scan/ui/main_window_fixture.h"
#include "sim/emulated_board.h"
#include "support/temp_dir.h"
#include "updater/hex_records.h"
#include "updater/ui/cmain_dlg.h"

namespace kavu::test {
namespace {

class PathTestChanges : public IPortChangeSource {
 public:
  bool Start(std::function<void()>) override { return true; }
  void Stop() override {}
};

class FirmwarePathTest : public MainWindowBench {
 protected:
  // Runs the event loop until `done`, waiting for events rather than spinning (the board and
  // the updater's worker need the processor); false only when a hang reaches `bound`.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QEventLoop loop;
      QTimer::singleShot(5, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }
  // Ends the main window through `how`; the code it finished with.
  int EndMainWindow(const std::function<void()>& how) {
    int code = 1;
    bool finished = false;
    QObject::connect(window_.get(), &ODlgSpektr::Finished, window_.get(), [&](int c) {
      code = c;
      finished = true;
    });
    how();
    EXPECT_TRUE(RunUntil([&] { return finished; }, std::chrono::seconds(30)));
    return code;
  }
};

TEST_F(FirmwarePathTest, TheWindowMenuLeadsToTheUpdaterThatFlashesTheBenchBoard) {
  ASSERT_TRUE(Start());
  QAction* item = nullptr;
  for (QAction* a : window_->WindowMenu().actions()) {
    if (a->text() == QString::fromUtf8("Перепрошивка МК...")) item = a;
  }
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(EndMainWindow([&] { item->trigger(); }), ODlgSpektr::kFirmwareCode);
  EXPECT_FALSE(window_->Station().Port().IsOpen());
  EXPECT_TRUE(informs_.empty());
  ASSERT_TRUE(Bench().Running());

  PathTestChanges changes;
  CMainDlg updater(thread_, notice_, nullptr, &changes);
  std::vector<UpdaterBox> boxes;
  updater.show_box = [&](const UpdaterBox& box) { boxes.push_back(box); };
  updater.show();
  ASSERT_TRUE(updater.Port().IsOpen()) << updater.Port().LastErrorText();
  EXPECT_EQ(updater.Port().PortNumber(), sim::VirtualBench::kBenchPort);
  // The capture takes the running board into its boot loader, as switching it on would.
  ASSERT_TRUE(RunUntil([&] { return Bench().Board().InMonitor(); }, std::chrono::seconds(30)));

  TempDir dir;
  std::string text;
  for (unsigned a = 0x400; a < 0x800; a += 16) {
    std::vector<uint8_t> data(16);
    for (unsigned i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(a + i * 3);
    text += HexRecord(a, 0, data);
  }
  WriteFile(dir.File("fw.hex"), text + EndRecord());
  ASSERT_TRUE(updater.LoadHexFile(QString::fromStdString(dir.File("fw.hex"))));
  Click(updater.findChild<QPushButton*>("c1007"));
  ASSERT_TRUE(WaitFor([&] { return !updater.Busy(); }, std::chrono::seconds(200)));
  ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
  EXPECT_EQ(boxes[0].caption, "ИНФОРМАЦИЯ");  // only the boot loader's own area differs
  ASSERT_NE(updater.LastCompare(), nullptr);
  EXPECT_TRUE(updater.LastCompare()->Matches());
  const std::vector<uint8_t> chip = Bench().Board().Monitor().Program();
  EXPECT_EQ(chip[0x404], 0x0C);  // 0x400 + 4 * 3, low byte
  EXPECT_EQ(chip[0x7F1], 0xF3);  // 0x7F0 + 1 * 3

  Click(updater.findChild<QPushButton*>("c1016"));
  EXPECT_EQ(updater.result(), 1);
  EXPECT_FALSE(updater.isVisible());
  ASSERT_TRUE(RunUntil([&] { return !Bench().Board().InMonitor(); }, std::chrono::seconds(30)));
}

TEST_F(FirmwarePathTest, TheServiceCommandEndsWithTheFirmwareCodeToo) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(EndMainWindow([&] { window_->MenuCommand(20000); }), ODlgSpektr::kFirmwareCode);
  EXPECT_FALSE(window_->Station().Port().IsOpen());
  EXPECT_TRUE(informs_.empty());
}

}  // namespace
}  // namespace kavu::test
