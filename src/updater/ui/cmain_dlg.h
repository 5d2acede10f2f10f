#pragma once
// CMainDlg: the firmware updater's window, "Программирование Pic18F26k40 через СОМ-порт". It
// holds its own serial port and port selector (index 0, the setting shared with the main
// window), reads Intel HEX files into the file image, writes the image through the board's boot
// loader, reads the chip back, compares and shows either image as a hex dump with the
// differences in blue, and starts the new firmware.
//
// Reads and writes run on a worker thread of their own: the window keeps drawing, a progress
// line counts the blocks, and the buttons that would use the port wait. While one runs, the
// capture timer and the 100 ms receive poll are stopped (their bytes would land inside the boot
// loader's commands); they come back with the buttons when it ends, on every path. Closing
// the window during a write asks first; a closed window stops the worker (the boot loader then
// sees an incomplete write, which the next write repairs).
//
// Window thread only; run it modally (exec) or show it.
#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "board/serial_port.h"
#include "updater/firmware_image.h"
#include "updater/image_compare.h"
#include "updater/updater_report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kavu {

class ErrorBox;
class INotice;
class IPortChangeSource;
class IWindowThread;
class OSerialPortSelector;
class UpdaterPortCombo;

class CMainDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Программирование Pic18F26k40 через СОМ-порт";
  static constexpr int kReceivePollMs = 100;
  static constexpr int kCaptureMs = 1;
  static constexpr int kReceiveBytes = 16384;

  // `window` and `notice` outlive the window. `port_changes`: the device notices the selector
  // follows; null makes a udev monitor of the window's own.
  CMainDlg(IWindowThread& window, INotice& notice, QWidget* parent = nullptr,
           IPortChangeSource* port_changes = nullptr);
  ~CMainDlg() override;

  // What the window would show as a message box; the default is a QMessageBox. Tests record.
  std::function<void(const UpdaterBox& box)> show_box;
  // The file chooser: the chosen path, or empty when cancelled. Default: the Qt file dialog
  // ("Выбирете имя файла с прошивкой") in `folder`.
  std::function<QString(const QString& folder)> choose_file;
  // Closing during a write: true lets the window close (the write stops). Default: a question.
  std::function<bool()> confirm_close;
  // Opens a help address (F1 and "Справка F1"); null: the desktop's browser.
  std::function<bool(const QString& url)> open_link;

  // The commands of the buttons.
  void OpenFile();                     // 1001: choose, then LoadHexFile
  bool LoadHexFile(const QString& path);
  void Write();                        // 1007: write, read back, compare
  void Verify();                       // 1012: read back, compare
  void ReadFromChip();                 // 1004: read, show the read image
  // 1016: wake-up, start; closes with 1 unless Shift or Ctrl is in `modifiers`.
  void StartFirmware(Qt::KeyboardModifiers modifiers);
  enum class Shown { kFile, kChip, kInstructions };
  void Show(Shown what);
  // Escape, the close box and close(): during a write only when confirm_close agrees; the
  // worker is stopped before the window closes.
  void reject() override;

  // From the press of a button until the operation's end is shown (the buttons wait meanwhile).
  bool Busy() const { return busy_; }
  OSerialPort& Port() { return port_; }
  const FirmwareImage& FileImage() const { return file_; }
  const FirmwareImage& ReadImage() const { return chip_; }
  int ProgramBytes() const { return program_bytes_; }
  // The last compare (after a write or a verification).
  const CompareResult* LastCompare() const { return compare_.get(); }
  QString RateText() const;
  QString ProgressText() const;
  QString DisplayText() const;
  // False while a hex dump is still being filled into the display, a slice per turn of the
  // event loop.
  bool DisplayFilled() const { return !fill_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Outcome;
  struct DisplayFill;
  enum class Op { kWrite, kVerify, kRead };

  void BuildLayout();
  void ShowInstructions();
  void ShowImage(const FirmwareImage& image);
  // Appends the next slice of the dump under way (whole lines, with their blue marks) and
  // posts the one after it: a 4000-line dump never holds the window thread for long.
  void FillDisplaySlice();
  void ShowUpdaterBox(const UpdaterBox& box);
  void OpenHelp();
  void ShowAboutMenu();
  void PollReceive();
  void SendCapture();
  void OnCaptureToggled(bool on);
  void PortsChanged();
  void PortChosen();
  // Runs `op` on the worker thread; the buttons wait and the timers stop until Finish.
  void Run(Op op);
  void Finish(std::shared_ptr<Outcome> outcome);
  void SetButtonsEnabled(bool on);
  void Progress(Op op, int done, int total);
  void StopWorker();

  IWindowThread& window_;
  OSerialPort port_;
  std::unique_ptr<ErrorBox> errors_;
  std::unique_ptr<UpdaterPortCombo> list_view_;
  std::unique_ptr<OSerialPortSelector> selector_;
  std::unique_ptr<IPortChangeSource> own_changes_;

  FirmwareImage file_;
  FirmwareImage chip_;
  int program_bytes_ = 0;
  std::unique_ptr<CompareResult> compare_;

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
  Op running_ = Op::kRead;
  Qt::KeyboardModifiers start_click_modifiers_;

  QTimer receive_timer_;
  QTimer capture_timer_;
  long long received_ = 0;
  std::chrono::steady_clock::time_point rate_from_;
  std::vector<uint8_t> receive_buffer_;

  QComboBox* port_list_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* verify_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* help_ = nullptr;
  QCheckBox* capture_ = nullptr;
  QRadioButton* show_file_ = nullptr;
  QRadioButton* show_chip_ = nullptr;
  QRadioButton* show_help_ = nullptr;
  QLineEdit* rate_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* progress_ = nullptr;
  QPlainTextEdit* display_ = nullptr;
  std::unique_ptr<DisplayFill> fill_;
  unsigned fill_generation_ = 0;  // a newer Show drops the slices of an older one
};

}  // namespace kavu
