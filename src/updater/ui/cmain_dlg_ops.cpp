// CMainDlg: the reads and writes, on a worker thread of their own.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QMetaObject>

#include "shell/log_console.h"
#include "updater/boot_loader_client.h"
#include "updater/chip_operations.h"
#include "updater/ui/cmain_dlg.h"

namespace kavu {

// What the worker hands back to the window thread.
struct CMainDlg::Outcome {
  Op op = Op::kRead;
  bool read_ok = false;         // the chip was read completely
  FirmwareImage chip;           // as far as it was read
  std::vector<UpdaterBox> boxes;
  std::vector<UpdaterLine> lines;  // logged on the window thread (the compare's summary)
  std::unique_ptr<CompareResult> compare;
};

namespace {

// Progress is shown every this many blocks (and at the end): the window thread gets some
// sixty updates per pass instead of 2048.
constexpr int kProgressStep = 32;

const char* OpName(int op) {
  switch (op) {
    case 0: return "Запись";
    case 1: return "Проверка";
    default: return "Чтение";
  }
}

}  // namespace

void CMainDlg::Write() {
  if (Busy()) return;
  if (program_bytes_ <= 0) {
    // Refused before anything is sent: 2048 erased blocks would wipe the application.
    BootLoaderClient client(port_);
    const ChipWriteResult refused = WriteChip(client, file_, program_bytes_);
    if (refused.box) ShowUpdaterBox(*refused.box);
    return;
  }
  Run(Op::kWrite);
}

void CMainDlg::Verify() {
  if (!Busy()) Run(Op::kVerify);
}

void CMainDlg::ReadFromChip() {
  if (!Busy()) Run(Op::kRead);
}

void CMainDlg::SetButtonsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{open_, write_, verify_, read_, start_, port_list_}) {
    w->setEnabled(on);
  }
}

void CMainDlg::Progress(Op op, int done, int total) {
  progress_->setText(QString::fromUtf8(OpName(static_cast<int>(op))) + QString::fromUtf8(": блок ") +
                     QString::number(done) + QString::fromUtf8(" из ") + QString::number(total));
}

void CMainDlg::Run(Op op) {
  running_ = op;
  busy_ = true;
  cancel_ = false;
  capture_timer_.stop();
  receive_timer_.stop();
  SetButtonsEnabled(false);
  progress_->setText(QString::fromUtf8(OpName(static_cast<int>(op))) + QString::fromUtf8("..."));
  const FirmwareImage file = file_;
  const int program_bytes = program_bytes_;
  worker_ = std::thread([this, op, file, program_bytes] {
    auto outcome = std::make_shared<Outcome>();
    outcome->op = op;
    BootLoaderClient client(port_, &cancel_);
    // Each pass posts its progress; the window drops what comes after it closed.
    auto progress = [this](Op shown) {
      return [this, shown](int done, int total) {
        if (done % kProgressStep != 0 && done != total) return;
        QMetaObject::invokeMethod(this, [this, shown, done, total] { Progress(shown, done, total); },
                                  Qt::QueuedConnection);
      };
    };
    bool go = true;
    if (op == Op::kWrite) {
      const ChipWriteResult w = WriteChip(client, file, program_bytes, progress(Op::kWrite));
      if (w.box) outcome->boxes.push_back(*w.box);
      go = w.ok;
      if (go) Log() << "Начинаю проверку \n";
    }
    if (go) {
      const ChipReadResult r = ReadChip(client, outcome->chip, progress(op == Op::kRead ? Op::kRead : Op::kVerify));
      if (r.box) outcome->boxes.push_back(*r.box);
      outcome->read_ok = r.ok;
      if (r.ok && op != Op::kRead) {
        outcome->compare = std::make_unique<CompareResult>(CompareImages(file, outcome->chip));
        outcome->lines.push_back(outcome->compare->summary);
        outcome->boxes.push_back(outcome->compare->box);
      }
    }
    QMetaObject::invokeMethod(this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
  });
}

void CMainDlg::Finish(std::shared_ptr<Outcome> outcome) {
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  // The buttons come back whatever the outcome; the poll and the capture too, unless the
  // window is closing.
  SetButtonsEnabled(true);
  const bool closing = cancel_.load();
  if (!closing) {
    receive_timer_.start();
    OnCaptureToggled(capture_->isChecked());
  }
  progress_->setText(QString());
  if (outcome->read_ok) {
    chip_ = std::move(outcome->chip);
    if (outcome->compare) {
      compare_ = std::move(outcome->compare);
      LogLines(outcome->lines);
    }
  }
  if (closing) return;
  if (outcome->read_ok) Show(outcome->op == Op::kRead ? Shown::kChip : Shown::kFile);
  for (const UpdaterBox& box : outcome->boxes) ShowUpdaterBox(box);
}

void CMainDlg::StopWorker() {
  if (!worker_.joinable()) return;
  cancel_ = true;
  worker_.join();
}

}  // namespace kavu
