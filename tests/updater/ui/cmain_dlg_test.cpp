// The updater's window offscreen against the emulated board on a pseudo-terminal, listed as
// port 901 and chosen in the settings, as the main window leaves it. Buttons are pressed with
// mouse events; the boxes and the file chooser are recorded and answered by the test.
#include "updater/ui/cmain_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QEventLoop>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/port_list.h"
#include "platform/port_change_monitor.h"
#include "shell/error_box.h"
#include "shell/log_console.h"
#include "shell/settings_store.h"
#include "shell/ui/qt_test_app.h"
#include "shell/ui/qt_window_thread.h"
#include "sim/emulated_board.h"
#include "support/recording_board_hardware.h"
#include "support/temp_dir.h"
#include "updater/hex_dump.h"
#include "updater/hex_records.h"

namespace kavu::test {
namespace {

class UpdaterTestChanges : public IPortChangeSource {
 public:
  bool Start(std::function<void()> fn) override {
    on_change = std::move(fn);
    return true;
  }
  void Stop() override { on_change = nullptr; }
  std::function<void()> on_change;
};

// A program from 0x400 to 0x1400 and the vectors at 0x0008 (which the move copies to 0x0408).
std::string UpdaterTestProgram() {
  std::string text = HexRecord(0x0008, 0, {0xEF, 0x10, 0xF0, 0x02});
  for (unsigned a = 0x420; a < 0x1400; a += 16) {
    std::vector<uint8_t> data(16);
    for (unsigned i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>((a + i) * 7 + 3);
    text += HexRecord(a, 0, data);
  }
  return text + EndRecord();
}

class UpdaterWindowTest : public ::testing::Test {
 protected:
  static sim::EmulatedBoardConfig Monitor(bool in_monitor = true, int flash_block_us = 0) {
    sim::EmulatedBoardConfig config;
    config.start_in_monitor = in_monitor;
    config.baud = 0;
    config.flash_block_us = flash_block_us;
    return config;
  }
  void SetUp() override {
    QtTestApp();
    Log().SetSink(OLogConsole::Sink::None);
    Log().SetCapture(true);
    Log().TakeCaptured();
    SetTtyScannerForTests([] { return std::vector<TtyDeviceInfo>{}; });
  }
  void TearDown() override {
    if (HasFailure() && board_) {
      std::fprintf(stderr, "--- board log ---\n%s--- end ---\n", board_->CommandLog().Text().c_str());
    }
    dlg_.reset();
    if (board_) board_->Stop();
    SetTtyScannerForTests(nullptr);
    Log().SetCapture(false);
    Log().SetSink(OLogConsole::Sink::Stdout);
  }
  // The board, the settings naming its port, then the window.
  void Open(sim::EmulatedBoardConfig config = Monitor()) {
    board_ = std::make_unique<sim::EmulatedBoard>(hw_, config);
    std::string error;
    ASSERT_TRUE(board_->Start(&error)) << error;
    Settings().WriteProfileString("OSerialPortSelector", "m_ExtraPorts", board_->DevicePath());
    Settings().WriteProfileInt("OSerialPortSelector", "m_PortSelect_0", 901);
    dlg_ = std::make_unique<CMainDlg>(thread_, notice_, nullptr, &changes_);
    dlg_->show_box = [this](const UpdaterBox& box) { boxes_.push_back(box); };
    dlg_->choose_file = [this](const QString& folder) {
      chooser_folders_.push_back(folder);
      return chosen_;
    };
    dlg_->confirm_close = [this] {
      ++close_questions_;
      return close_answer_;
    };
    dlg_->open_link = [this](const QString& url) {
      links_.push_back(url);
      return true;
    };
    dlg_->show();
  }
  template <class T>
  T* W(const char* name) {
    T* w = dlg_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void Click(QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(w, nullptr);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(w, &release);
  }
  // Runs the event loop until `done`; false only when a hang reaches the bound.
  static bool Until(const std::function<bool()>& done, int bound_ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > bound_ms) return false;
      // Waits for events (up to 5 ms) instead of spinning: the board's and the worker's
      // threads need the processor more than this loop does.
      QEventLoop loop;
      QTimer::singleShot(5, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }
  std::string WriteHexFile(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    WriteFile(path, text);
    return path;
  }
  bool ButtonsEnabled() {
    for (const char* name : {"c1001", "c1007", "c1012", "c1004", "c1016"}) {
      if (!W<QPushButton>(name)->isEnabled()) return false;
    }
    return true;
  }
  size_t FramesOf(int code) const {
    size_t n = 0;
    for (const sim::BoardLogEntry& e : board_->CommandLog().Entries()) n += e.code == code ? 1 : 0;
    return n;
  }

  ScopedSettings settings_;
  TempDir dir_;
  QtWindowThread thread_;
  RecordingNotice notice_;
  UpdaterTestChanges changes_;
  sim::RecordingBoardHardware hw_;
  std::unique_ptr<sim::EmulatedBoard> board_;
  std::unique_ptr<CMainDlg> dlg_;
  std::vector<UpdaterBox> boxes_;
  std::vector<QString> chooser_folders_;
  std::vector<QString> links_;
  QString chosen_;
  int close_questions_ = 0;
  bool close_answer_ = false;
};

TEST_F(UpdaterWindowTest, OpensOnTheSavedPortWithTheInstructionsAndCaptures) {
  // Switched on in its application: the capture sequence the window sends at once takes the
  // board into its boot loader.
  Open(Monitor(false));
  EXPECT_EQ(dlg_->windowTitle(), QString::fromUtf8("Программирование Pic18F26k40 через СОМ-порт"));
  EXPECT_TRUE(dlg_->Port().IsOpen());
  EXPECT_EQ(dlg_->RateText(), QString::fromUtf8("открыт"));
  EXPECT_EQ(W<QComboBox>("c1000")->currentData().toInt(), 901);
  EXPECT_TRUE(W<QRadioButton>("c1109")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("c1038")->isChecked());
  EXPECT_TRUE(dlg_->DisplayText().startsWith(QString::fromUtf8("ИНСТРУКЦИЯ ПО ОБНОВЛЕНИЮ ПРОШИВОК\n")));
  ASSERT_TRUE(Until([&] { return board_->InMonitor(); }, 20000));

  // Unchecked, the capture stops: no more capture bytes reach the board.
  Click(W<QPushButton>("c1038button"));
  EXPECT_FALSE(W<QCheckBox>("c1038")->isChecked());

  // Once a second the field shows the byte rate of what the poll received.
  ASSERT_TRUE(Until([&] { return dlg_->RateText().endsWith(QString::fromUtf8(" байт/с")); }, 20000));
  EXPECT_TRUE(dlg_->RateText().contains(QRegularExpression("^[0-9]+\\.[0-9]{3} "))) << dlg_->RateText().toStdString();

  // "Справка F1" and F1 open the window's help topic.
  Settings().WriteProfileString("Help", "m_HelpBase", "http://help.example");
  Click(W<QPushButton>("c1026"));
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(dlg_.get(), &f1);
  ASSERT_EQ(links_.size(), 2u);
  for (const QString& link : links_) {
    EXPECT_TRUE(link.startsWith("http://help.example/KavuSdrAA/Prog1/Help/DlgProgPic/")) << link.toStdString();
  }

  // The port vanishes: the receive poll's read fails (or the selector lets the port go on the
  // device notice), and the field tells.
  board_->Stop();
  changes_.on_change();
  ASSERT_TRUE(Until([&] { return !dlg_->Port().IsOpen(); }, 20000));
  EXPECT_NE(dlg_->RateText(), QString::fromUtf8("открыт"));
  EXPECT_EQ(W<QComboBox>("c1000")->currentData().toInt(), 0);
  for (const UpdaterBox& box : boxes_) EXPECT_EQ(box.caption, "ОШИБКА ПРИ ЧТЕНИИ С COM-ПОРТА");
}

TEST_F(UpdaterWindowTest, WriteThenVerifyOffTheWindowThreadAndTheButtonsComeBack) {
  Open(Monitor(true, 300));  // 0.3 ms per block: the write takes long enough to be seen running
  chosen_ = QString::fromStdString(WriteHexFile("prog.HEX", UpdaterTestProgram()));
  Settings().WriteProfileString("OPEN", "PATH", "/no/such/folder");
  Click(W<QPushButton>("c1001"));
  ASSERT_EQ(chooser_folders_.size(), 1u);
  EXPECT_EQ(chooser_folders_[0], QDir::homePath());  // the stored folder does not exist
  EXPECT_EQ(Settings().GetProfileString("OPEN", "PATH", ""), dir_.Path());
  EXPECT_GT(dlg_->ProgramBytes(), 0);
  EXPECT_TRUE(W<QRadioButton>("c1105")->isChecked());
  ASSERT_TRUE(Until([&] { return dlg_->DisplayFilled(); }));
  EXPECT_TRUE(dlg_->DisplayText().startsWith("0000    ffff  ffff  ffff  ffff  10ef  02f0  ffff  ffff"))
      << dlg_->DisplayText().left(200).toStdString();
  EXPECT_NE(Log().TakeCaptured().find("sExt = HEX\n"), std::string::npos);

  Click(W<QPushButton>("c1007"));
  ASSERT_TRUE(dlg_->Busy());
  // The buttons wait while the write runs; the window keeps serving its event loop.
  EXPECT_FALSE(W<QPushButton>("c1007")->isEnabled());
  EXPECT_FALSE(W<QPushButton>("c1012")->isEnabled());
  EXPECT_FALSE(W<QPushButton>("c1016")->isEnabled());
  ASSERT_TRUE(Until([&] { return dlg_->ProgressText().contains(QString::fromUtf8("Запись: блок")); }));
  Click(W<QPushButton>("c1007"));  // a second press while busy does nothing
  ASSERT_TRUE(Until([&] { return !dlg_->Busy(); }));
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(FramesOf(0xE7), 2048u);

  // Only the boot loader's own area differs (the file's vector bytes at 0x0008 there).
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "ИНФОРМАЦИЯ") << boxes_[0].text;
  ASSERT_NE(dlg_->LastCompare(), nullptr);
  EXPECT_TRUE(dlg_->LastCompare()->Matches());
  EXPECT_GT(dlg_->LastCompare()->monitor_errors, 0);
  const std::string log = Log().TakeCaptured();
  EXPECT_NE(log.find("Конец записи, записано блоков = 2048"), std::string::npos) << log;
  EXPECT_NE(log.find("Начинаю проверку \n"), std::string::npos);
  EXPECT_NE(log.find("ErrUserN = 0 ErrNMon="), std::string::npos);
  const std::vector<uint8_t> chip = board_->Monitor().Program();
  for (size_t a = kMonitorEnd; a < kProgramSize; ++a) ASSERT_EQ(chip[a], dlg_->FileImage().bytes[a]) << a;

  // The file is shown with the differing words in blue: the word at 0x0008 differs, the one
  // at 0x0408 not.
  EXPECT_TRUE(W<QRadioButton>("c1105")->isChecked());
  ASSERT_TRUE(Until([&] { return dlg_->DisplayFilled(); }));
  QPlainTextEdit* display = W<QPlainTextEdit>("c1002");
  const QTextBlock line0 = display->document()->findBlockByNumber(0);
  const QTextBlock line64 = display->document()->findBlockByNumber(0x40);
  auto colour_at = [&](const QTextBlock& b, int column) {
    QTextCursor c(b);
    c.setPosition(b.position() + column + 1);
    return c.charFormat().foreground().color();
  };
  EXPECT_EQ(colour_at(line0, 8 + 4 * 6), QColor(Qt::blue));
  EXPECT_NE(colour_at(line64, 8 + 4 * 6), QColor(Qt::blue));
  if (const char* shot = std::getenv("KAVU_UPDATER_SCREENSHOT")) {
    EXPECT_TRUE(dlg_->grab().save(QString::fromUtf8(shot)));
  }

  // "Верификация записи" alone: the same compare again.
  boxes_.clear();
  Click(W<QPushButton>("c1012"));
  ASSERT_TRUE(Until([&] { return !dlg_->Busy(); }));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "ИНФОРМАЦИЯ");
  EXPECT_EQ(FramesOf(0xE7), 2048u);  // nothing written

  // "Чтение из МК" shows what was read.
  Click(W<QPushButton>("c1004"));
  ASSERT_TRUE(Until([&] { return !dlg_->Busy(); }));
  EXPECT_TRUE(W<QRadioButton>("c1107")->isChecked());
  ASSERT_TRUE(Until([&] { return dlg_->DisplayFilled(); }));
  EXPECT_TRUE(dlg_->DisplayText().contains("0420    "));
  EXPECT_EQ(dlg_->ReadImage().bytes[0x420], chip[0x420]);
}

TEST_F(UpdaterWindowTest, NothingWrittenWithoutAProgramAndADamagedFileLoadsNothing) {
  Open();
  Click(W<QPushButton>("c1007"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "ОШИБКА ЗАПИСИ");
  EXPECT_FALSE(dlg_->Busy());

  // A good file, then a damaged one (a wrong checksum on line 2): the damaged one empties the
  // file image, so the write refuses again.
  ASSERT_TRUE(dlg_->LoadHexFile(QString::fromStdString(WriteHexFile("a.hex", UpdaterTestProgram()))));
  std::string bad = HexRecord(0x400, 0, {1, 2, 3, 4}) + HexRecord(0x410, 0, {5, 6, 7, 8});
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
  EXPECT_FALSE(dlg_->LoadHexFile(QString::fromStdString(WriteHexFile("b.hex", bad))));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_[1].text.find("строка 2"), std::string::npos) << boxes_[1].text;
  EXPECT_EQ(dlg_->ProgramBytes(), 0);
  EXPECT_EQ(dlg_->FileImage().bytes[0x420], 0xFF);
  Click(W<QPushButton>("c1007"));
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[2].caption, "ОШИБКА ЗАПИСИ");

  // A file that cannot be read says so.
  EXPECT_FALSE(dlg_->LoadHexFile(QString::fromStdString(dir_.File("missing.hex"))));
  EXPECT_EQ(boxes_.size(), 4u);
  EXPECT_EQ(FramesOf(0xE7), 0u);
}

TEST_F(UpdaterWindowTest, FaultsEndWithTheirBoxesAndTheButtonsComeBack) {
  Open();
  ASSERT_TRUE(dlg_->LoadHexFile(QString::fromStdString(WriteHexFile("a.hex", UpdaterTestProgram()))));
  struct Case {
    sim::BoardFaultKind kind;
    int command;
    int skip;
    const char* caption;
    const char* words;
  };
  const Case cases[] = {
      {sim::BoardFaultKind::kNoReply, 0xE7, 40, "ОШИБКА ЗАПИСИ", "нет ответа"},
      {sim::BoardFaultKind::kWrongByte, 0xE7, 50, "ОШИБКА ЗАПИСИ", "неверный ответ"},
      {sim::BoardFaultKind::kShortReply, 0xE6, 7, "ОШИБКА ЧТЕНИЯ", "Ошибка при считывании"},
      {sim::BoardFaultKind::kNoReply, 0xE6, 2050, "ОШИБКА", "reg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    boxes_.clear();
    sim::BoardFault fault;
    fault.kind = c.kind;
    fault.command = c.command;
    fault.skip = c.skip;
    board_->InjectFault(fault);
    Click(W<QPushButton>("c1007"));
    ASSERT_TRUE(Until([&] { return !dlg_->Busy(); }));
    EXPECT_TRUE(ButtonsEnabled());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, c.caption);
    EXPECT_NE(boxes_[0].text.find(c.words), std::string::npos) << boxes_[0].text;
    if (c.command == 0xE7) {
      EXPECT_NE(boxes_[0].text.find("неполная"), std::string::npos);
    }
  }
}

TEST_F(UpdaterWindowTest, TheHexDumpFillsSliceBySliceWithItsBlueMarks) {
  Open();
  // The test program and a word at 0xF000, far down the dump: the chip (erased there) differs.
  std::string text = UpdaterTestProgram();
  text.insert(0, HexRecord(0xF000, 0, {0x12, 0x34}));
  ASSERT_TRUE(dlg_->LoadHexFile(QString::fromStdString(WriteHexFile("far.hex", text))));
  // The window is back before the whole dump is in; the top shows at once.
  EXPECT_FALSE(dlg_->DisplayFilled());
  EXPECT_TRUE(dlg_->DisplayText().startsWith("0000    ffff  ffff  ffff  ffff  10ef  02f0"));
  ASSERT_TRUE(Until([&] { return dlg_->DisplayFilled(); }));
  QString whole = QString::fromStdString(FormatHexDump(dlg_->FileImage(), {}).text);
  whole.replace("\r\n", "\n");
  EXPECT_EQ(dlg_->DisplayText(), whole);

  Click(W<QPushButton>("c1012"));
  ASSERT_TRUE(Until([&] { return !dlg_->Busy() && dlg_->DisplayFilled(); }));
  ASSERT_NE(dlg_->LastCompare(), nullptr);
  ASSERT_TRUE(dlg_->LastCompare()->differs[0xF000]);
  ASSERT_FALSE(dlg_->LastCompare()->differs[0xF010]);
  QPlainTextEdit* display = W<QPlainTextEdit>("c1002");
  auto blue_at = [&](int line, int column) {
    const QTextBlock b = display->document()->findBlockByNumber(line);
    QTextCursor c(b);
    c.setPosition(b.position() + column + 1);
    return c.charFormat().foreground().color() == QColor(Qt::blue);
  };
  EXPECT_TRUE(blue_at(0xF00, 8));        // the word at 0xF000
  EXPECT_FALSE(blue_at(0xF00, 8 + 6));   // the next one, erased in both
  EXPECT_FALSE(blue_at(0xF01, 8));
  EXPECT_TRUE(blue_at(0x42, 8));         // the program's first differing line, near the top
  EXPECT_EQ(display->document()->blockCount(), whole.count('\n') + 1);

  // A newer choice drops the slices of the older one: the instructions alone remain once the
  // event loop has run past every slice posted before them.
  dlg_->Show(CMainDlg::Shown::kFile);
  dlg_->Show(CMainDlg::Shown::kInstructions);
  bool passed = false;
  QTimer::singleShot(0, dlg_.get(), [&] { passed = true; });
  ASSERT_TRUE(Until([&] { return passed; }));
  EXPECT_TRUE(dlg_->DisplayFilled());
  EXPECT_TRUE(dlg_->DisplayText().startsWith(QString::fromUtf8("ИНСТРУКЦИЯ ПО ОБНОВЛЕНИЮ ПРОШИВОК\n")));
  EXPECT_FALSE(dlg_->DisplayText().contains("0000    "));
}

TEST_F(UpdaterWindowTest, ShiftHeldKeepsTheWindowOpen) {
  Open();
  // Shift (or Ctrl) held: the firmware starts, the window stays.
  Click(W<QPushButton>("c1016"), Qt::ShiftModifier);
  ASSERT_TRUE(Until([&] { return !board_->InMonitor(); }, 20000));
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_FALSE(W<QCheckBox>("c1038")->isChecked());  // no capture back into the boot loader
  Click(W<QPushButton>("c1016"), Qt::ControlModifier);
  EXPECT_TRUE(dlg_->isVisible());
  // Without: the window closes with 1.
  Click(W<QPushButton>("c1016"));
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(dlg_->result(), 1);
  EXPECT_GE(FramesOf(0xEB), 1u);
}

TEST_F(UpdaterWindowTest, ClosingDuringAWriteAsksFirst) {
  // 20 ms per block: some forty seconds of writing, far more than the test needs before it
  // closes, however slow the host; the close stops the write at the next block.
  Open(Monitor(true, 20000));
  ASSERT_TRUE(dlg_->LoadHexFile(QString::fromStdString(WriteHexFile("a.hex", UpdaterTestProgram()))));
  Click(W<QPushButton>("c1007"));
  ASSERT_TRUE(Until([&] { return dlg_->ProgressText().contains(QString::fromUtf8("Запись: блок")); }));
  close_answer_ = false;
  dlg_->close();
  EXPECT_EQ(close_questions_, 1);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_TRUE(dlg_->Busy());
  close_answer_ = true;
  dlg_->close();
  EXPECT_EQ(close_questions_, 2);
  EXPECT_FALSE(dlg_->isVisible());
  ASSERT_TRUE(Until([&] { return !dlg_->Busy(); }));
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_LT(FramesOf(0xE7), 2048u);  // the write stopped
  // A closed window reports nothing more.
  EXPECT_TRUE(boxes_.empty());
  // A read is not asked about.
  dlg_->show();
  Click(W<QPushButton>("c1004"));
  dlg_->close();
  EXPECT_EQ(close_questions_, 2);
  EXPECT_FALSE(dlg_->isVisible());
}

}  // namespace
}  // namespace kavu::test
