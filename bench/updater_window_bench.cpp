// The updater's window during a whole write (a 64 KiB image written, read back, compared and
// shown) on the emulated boot loader at 115200 baud, offscreen:
//   updater_window_max_stall_ms   the longest a task posted to the window thread waited to run
//                                 (a probe posts one every 2 ms from another thread), from the
//                                 press of "ЗАПИСАТЬ" until the verification box
//   updater_window_idle_stall_ms  an anchor: the same probe's longest wait over 3 s with the
//                                 window idle, what the machine's load alone accounts for
//   updater_window_display_fill_ms the hex display of the file filled and marked once more
//                                 afterwards, as the end of the write fills it, slice by slice:
//                                 from the choice until the last slice is in
//   updater_window_display_stall_ms the probe's longest wait during that fill alone
//   updater_window_write_verify_s the anchor: the whole write and verification as the window
//                                 runs it (flash_write_verify_s without the window)
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench_registry.h"
#include "board/port_list.h"
#include "platform/port_change_monitor.h"
#include "qt_bench_app.h"
#include "shell/error_box.h"
#include "shell/log_console.h"
#include "shell/settings_store.h"
#include "shell/ui/qt_window_thread.h"
#include "sim/emulated_board.h"
#include "support/recording_board_hardware.h"
#include "updater/ui/cmain_dlg.h"

namespace kavu::bench {
namespace {

using StallClock = std::chrono::steady_clock;

class NoPortChanges : public IPortChangeSource {
 public:
  bool Start(std::function<void()>) override { return true; }
  void Stop() override {}
};

// Posts a task to the window thread every 2 ms and keeps the longest wait before it ran.
class UpdaterStallProbe {
 public:
  UpdaterStallProbe() {
    thread_ = std::thread([this] {
      while (!stop_) {
        const StallClock::time_point posted = StallClock::now();
        ++in_flight_;
        QMetaObject::invokeMethod(qApp, [this, posted] {
          const double ms = std::chrono::duration<double, std::milli>(StallClock::now() - posted).count();
          longest_ms = std::max(longest_ms, ms);
          --in_flight_;
        }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~UpdaterStallProbe() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    while (in_flight_ > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  double longest_ms = 0;  // window thread only

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> in_flight_{0};
  std::thread thread_;
};

void UpdaterWindowBench() {
  EnsureOffscreenApp();
  char folder[] = "/tmp/kavu-updater-bench-XXXXXX";
  if (!mkdtemp(folder)) return BenchFailed("updater bench: no temporary folder");
  const std::string previous_settings = Settings().Path();
  UseSettingsFile(std::string(folder) + "/settings.ini");
  SetTtyScannerForTests([] { return std::vector<TtyDeviceInfo>{}; });
  Log().SetSink(OLogConsole::Sink::None);
  auto restore = [&] {
    Log().SetSink(OLogConsole::Sink::Stdout);
    SetTtyScannerForTests(nullptr);
    UseSettingsFile(previous_settings);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  };

  sim::RecordingBoardHardware hw;
  sim::EmulatedBoardConfig config;
  config.start_in_monitor = true;  // 115200 baud and the flash's time, as the board has them
  sim::EmulatedBoard board(hw, config);
  std::string error;
  if (!board.Start(&error)) {
    restore();
    return BenchFailed("emulated board: " + error);
  }
  Settings().WriteProfileString("OSerialPortSelector", "m_ExtraPorts", board.DevicePath());
  Settings().WriteProfileInt("OSerialPortSelector", "m_PortSelect_0", 901);
  // The same image as the flash benchmark: 0x400 up to the end of program memory.
  const std::string hex_path = std::string(folder) + "/image.hex";
  {
    std::ofstream out(hex_path);
    for (unsigned a = kMonitorEnd; a < kProgramSize; a += 16) {
      char line[64];
      unsigned sum = 16 + (a >> 8) + (a & 0xFF);
      int n = std::snprintf(line, sizeof line, ":10%04X00", a);
      for (unsigned i = 0; i < 16; ++i) {
        const unsigned b = ((a + i) * 131 + ((a + i) >> 9)) & 0xFF;
        sum += b;
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", b);
      }
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\n", (256 - sum % 256) % 256);
      out << line;
    }
    out << ":00000001FF\n";
  }

  double stall_ms = 0, fill_ms = 0, fill_stall_ms = 0, wall_s = 0, idle_ms = 0;
  bool ok = false;
  {
    QtWindowThread window;
    RecordingNotice notice;
    NoPortChanges changes;
    CMainDlg dlg(window, notice, nullptr, &changes);
    bool boxed = false, matched = false;
    dlg.show_box = [&](const UpdaterBox&) {
      boxed = true;
      matched = dlg.LastCompare() && dlg.LastCompare()->Matches();
    };
    dlg.show();
    if (dlg.Port().IsOpen() && dlg.LoadHexFile(QString::fromStdString(hex_path))) {
      QPushButton* write = dlg.findChild<QPushButton*>("c1007");
      {
        // The machine's own share: the same probe for 3 s with the window idle (its receive
        // poll and capture running).
        UpdaterStallProbe idle;
        const auto until = StallClock::now() + std::chrono::seconds(3);
        while (StallClock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
        idle.Stop();
        idle_ms = idle.longest_ms;
      }
      UpdaterStallProbe probe;
      const auto t0 = StallClock::now();
      write->click();
      while (!boxed) QApplication::processEvents(QEventLoop::AllEvents, 5);
      wall_s = std::chrono::duration<double>(StallClock::now() - t0).count();
      probe.Stop();
      stall_ms = probe.longest_ms;
      ok = matched;
      // The display alone, as the end of the write fills it.
      UpdaterStallProbe fill_probe;
      QElapsedTimer t;
      t.start();
      dlg.Show(CMainDlg::Shown::kFile);
      while (!dlg.DisplayFilled()) QApplication::processEvents(QEventLoop::AllEvents, 5);
      fill_ms = static_cast<double>(t.nsecsElapsed()) * 1e-6;
      fill_probe.Stop();
      fill_stall_ms = fill_probe.longest_ms;
    }
  }
  board.Stop();
  restore();
  if (!ok) return BenchFailed("the window's write did not verify");
  BenchPrint("updater_window_max_stall_ms", stall_ms);
  BenchPrint("updater_window_idle_stall_ms", idle_ms);
  BenchPrint("updater_window_display_fill_ms", fill_ms);
  BenchPrint("updater_window_display_stall_ms", fill_stall_ms);
  BenchPrint("updater_window_write_verify_s", wall_s);
}

const BenchRegistrar updater_window_registrar("updater_window", UpdaterWindowBench);

}  // namespace
}  // namespace kavu::bench
