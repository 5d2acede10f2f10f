// CMainDlg: layout, port, receive poll, capture, HEX files, the hex display.
#include "updater/ui/cmain_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/serial_port_selector.h"
#include "platform/event_loop.h"
#include "platform/port_change_monitor.h"
#include "results/help_links.h"
#include "results/ui/about_box.h"
#include "shell/error_box.h"
#include "shell/log_console.h"
#include "shell/settings_store.h"
#include "shell/ui/link_opener.h"
#include "updater/chip_operations.h"
#include "updater/hex_dump.h"
#include "updater/hex_file_reader.h"

namespace kavu {

// The selector's view of the port list: the window's combo box.
class UpdaterPortCombo : public IPortListView {
 public:
  explicit UpdaterPortCombo(QComboBox* box) : box_(box) {}
  void Clear() override { box_->clear(); }
  void AddItem(const std::string& text, int data) override { box_->addItem(QString::fromStdString(text), data); }
  void Select(int index) override { box_->setCurrentIndex(index); }
  int Selection() const override { return box_->currentIndex(); }
  int ItemData(int index) const override { return box_->itemData(index).toInt(); }

 private:
  QComboBox* box_;
};

namespace {

constexpr const char* kUpdaterHeader =
    "Смена прошивки устройства на МК Pic18F26k40 и Pic18F26k42 через RS-232";
constexpr const char* kUpdaterHeaderNote = "\r\n(если залита спец. программа - загрузщик)";
constexpr const char* kUpdaterInstructions[] = {
    "ИНСТРУКЦИЯ ПО ОБНОВЛЕНИЮ ПРОШИВОК\r\n",
    "Для получения более подробной информации нажмите кнопку справки 'F1'\r\n\r\n",
    "1. Выбирете ком-порт устройства и включите (перезагрузите) устройство. \r\n",
    "В режиме перепрошивки яркость светодиода каждую секунду плавно возрастает от нуля до максимума.\r\n",
    "2. При наличии новой прошивки откройте скачанный hex файл и нажмите кнопку 'ЗАПИСАТЬ'. Через "
    "некоторое время будет выдана информация о результате процесса.\r\n",
    "3. Для перевода устройства в штатный режим нажмите кнопку 'ПУСК!!!' или перезагрузите "
    "отключением питания.\r\n",
};
constexpr const char* kUpdaterHelpTopic = "DlgProgPic";

QString Utf(const char* text) { return QString::fromUtf8(text); }

// "\r\n" as the display shows it: one line break.
QString Lines(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  return s;
}

bool ReadWholeFile(const QString& path, std::string& text) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

}  // namespace

CMainDlg::CMainDlg(IWindowThread& window, INotice& notice, QWidget* parent, IPortChangeSource* port_changes)
    : QDialog(parent), window_(window), errors_(std::make_unique<ErrorBox>(notice)) {
  setWindowTitle(Utf(kCaption));
  setObjectName("CMainDlg");
  BuildLayout();
  show_box = [this](const UpdaterBox& box) {
    QMessageBox::Icon icon = box.icon == BoxIcon::kError ? QMessageBox::Critical : QMessageBox::Warning;
    QMessageBox m(icon, QString::fromStdString(box.caption), QString::fromStdString(box.text), QMessageBox::Ok, this);
    m.exec();
  };
  choose_file = [this](const QString& folder) {
    return QFileDialog::getOpenFileName(
        this, Utf("Выбирете имя файла с прошивкой"), folder,
        Utf("Файлы прошивки (*.hex);;HEX - файлы (*.hex);;Все файлы (*.*)"));
  };
  confirm_close = [this] {
    return QMessageBox::question(this, Utf("ЗАПИСЬ"),
                                 Utf("Идёт запись прошивки. Если закрыть окно, программа в МК останется "
                                     "неполной. Закрыть?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };

  // Opening: header, both images erased, the instructions, the port, the poll, the capture.
  ShowInstructions();
  list_view_ = std::make_unique<UpdaterPortCombo>(port_list_);
  selector_ = std::make_unique<OSerialPortSelector>(port_, *list_view_, errors_.get(), 0);
  selector_->InitFromSettings();
  if (!port_changes) {
    own_changes_ = std::make_unique<UdevPortMonitor>();
    port_changes = own_changes_.get();
  }
  selector_->Attach(*port_changes, window_, [this] { PortsChanged(); });
  PortsChanged();
  receive_buffer_.resize(kReceiveBytes);
  rate_from_ = std::chrono::steady_clock::now();
  receive_timer_.setInterval(kReceivePollMs);
  connect(&receive_timer_, &QTimer::timeout, this, &CMainDlg::PollReceive);
  receive_timer_.start();
  capture_timer_.setInterval(kCaptureMs);
  connect(&capture_timer_, &QTimer::timeout, this, &CMainDlg::SendCapture);
  capture_->setChecked(true);
}

CMainDlg::~CMainDlg() {
  StopWorker();
  receive_timer_.stop();
  capture_timer_.stop();
  if (selector_) selector_->Detach();
  if (own_changes_) own_changes_->Stop();
  selector_.reset();
  port_.Close();
}

void CMainDlg::BuildLayout() {
  auto* top = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* window_menu = menu->addMenu(Utf("Окно"));
  window_menu->addSeparator();
  QAction* about = window_menu->addAction(Utf("&О программе KavuSdrAA"));
  about->setObjectName("aboutAction");
  connect(about, &QAction::triggered, this, &CMainDlg::ShowAboutMenu);
  top->setMenuBar(menu);

  header_ = new QLabel(this);
  header_->setObjectName("c1098");
  header_->setTextFormat(Qt::RichText);
  header_->setText("<b>" + Utf(kUpdaterHeader).toHtmlEscaped() + "</b>" +
                   Lines(kUpdaterHeaderNote).toHtmlEscaped().replace("\n", "<br>"));
  top->addWidget(header_);

  auto* grid = new QGridLayout;
  top->addLayout(grid);
  grid->addWidget(new QLabel(Utf("Порт:"), this), 0, 0);
  port_list_ = new QComboBox(this);
  port_list_->setObjectName("c1000");
  port_list_->setMinimumContentsLength(18);
  grid->addWidget(port_list_, 0, 1);
  rate_ = new QLineEdit(this);
  rate_->setObjectName("c1032");
  rate_->setReadOnly(true);
  rate_->setFocusPolicy(Qt::NoFocus);  // a status field: the first button takes the focus
  grid->addWidget(rate_, 0, 2);
  capture_ = new QCheckBox(Utf("Захват\nпрогр."), this);
  capture_->setObjectName("c1038");
  // A push-like check box: a checkable button on two lines.
  auto* capture_button = new QPushButton(Utf("Захват\nпрогр."), this);
  capture_button->setObjectName("c1038button");
  capture_button->setCheckable(true);
  capture_->hide();
  connect(capture_button, &QPushButton::toggled, capture_, &QCheckBox::setChecked);
  connect(capture_, &QCheckBox::toggled, capture_button, &QPushButton::setChecked);
  connect(capture_, &QCheckBox::toggled, this, &CMainDlg::OnCaptureToggled);
  grid->addWidget(capture_button, 0, 3, 2, 1);

  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(Utf(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  open_ = button("c1001", "Открыть файл прошивки...");
  write_ = button("c1007", "ЗАПИСАТЬ");
  verify_ = button("c1012", "Верификация записи");
  read_ = button("c1004", "Чтение из МК");
  start_ = button("c1016", "ПУСК!!!");
  help_ = button("c1026", "Справка F1");
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {open_, write_, verify_, read_, start_, help_}) row->addWidget(b);
  top->addLayout(row);
  connect(open_, &QPushButton::clicked, this, &CMainDlg::OpenFile);
  connect(write_, &QPushButton::clicked, this, &CMainDlg::Write);
  connect(verify_, &QPushButton::clicked, this, &CMainDlg::Verify);
  connect(read_, &QPushButton::clicked, this, &CMainDlg::ReadFromChip);
  // The keys held when the button was pressed: those of the click (or key) that pressed it.
  start_->installEventFilter(this);
  connect(start_, &QPushButton::clicked, this,
          [this] { StartFirmware(start_click_modifiers_ | QGuiApplication::keyboardModifiers()); });
  connect(help_, &QPushButton::clicked, this, &CMainDlg::OpenHelp);

  auto* shows = new QHBoxLayout;
  show_file_ = new QRadioButton(Utf("Показ файла прошивки"), this);
  show_file_->setObjectName("c1105");
  show_chip_ = new QRadioButton(Utf("Показ прочитанных из МК данных"), this);
  show_chip_->setObjectName("c1107");
  show_help_ = new QRadioButton(Utf("Инструкция по обновлению прошивок"), this);
  show_help_->setObjectName("c1109");
  auto* group = new QButtonGroup(this);
  for (QRadioButton* r : {show_file_, show_chip_, show_help_}) {
    group->addButton(r);
    shows->addWidget(r);
  }
  shows->addStretch(1);
  top->addLayout(shows);
  connect(show_file_, &QRadioButton::clicked, this, [this] { Show(Shown::kFile); });
  connect(show_chip_, &QRadioButton::clicked, this, [this] { Show(Shown::kChip); });
  connect(show_help_, &QRadioButton::clicked, this, [this] { Show(Shown::kInstructions); });

  progress_ = new QLabel(this);
  progress_->setObjectName("progress");
  top->addWidget(progress_);

  display_ = new QPlainTextEdit(this);
  display_->setObjectName("c1002");
  display_->setReadOnly(true);
  display_->document()->setUndoRedoEnabled(false);  // filled slice by slice, never edited
  display_->setLineWrapMode(QPlainTextEdit::NoWrap);
  top->addWidget(display_, 1);

  connect(port_list_, &QComboBox::activated, this, &CMainDlg::PortChosen);
  resize(760, 560);
}

void CMainDlg::ShowInstructions() {
  ++fill_generation_;
  fill_.reset();
  QString text;
  for (const char* line : kUpdaterInstructions) text += Lines(line);
  display_->setFont(QFont("Times New Roman", 10));
  display_->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // prose: no sideways scrolling
  display_->setPlainText(text);
  show_help_->setChecked(true);
}

void CMainDlg::Show(Shown what) {
  switch (what) {
    case Shown::kFile:
      show_file_->setChecked(true);
      ShowImage(file_);
      return;
    case Shown::kChip:
      show_chip_->setChecked(true);
      ShowImage(chip_);
      return;
    case Shown::kInstructions:
      ShowInstructions();
      return;
  }
}

// A dump on its way into the display: the text as shown and the blue spans in it.
struct CMainDlg::DisplayFill {
  QString text;
  std::vector<std::pair<int, int>> spans;  // (position, length) in `text`, in order
  int done = 0;                            // characters already in the display
  size_t next_span = 0;
};

namespace {

// About 200 dump lines per slice: well under a millisecond of the window thread each.
constexpr int kDisplaySliceChars = 10000;

}  // namespace

void CMainDlg::ShowImage(const FirmwareImage& image) {
  const HexDumpText dump = FormatHexDump(image, compare_ ? compare_->differs : std::vector<uint8_t>{});
  auto fill = std::make_unique<DisplayFill>();
  fill->text = Lines(dump.text);
  // The marks are byte offsets in the text with its "\r\n"; the dump is ASCII apart from the
  // "\r" that Lines dropped: count the dropped characters before each mark. Marks only blanks
  // apart are coloured as one span (the blanks with them): a whole line of differing words
  // costs one format change instead of eight. A span never crosses a line.
  std::vector<size_t> cr;
  for (size_t i = 0; i < dump.text.size(); ++i) {
    if (dump.text[i] == '\r') cr.push_back(i);
  }
  std::vector<std::pair<size_t, size_t>> spans;
  for (const auto& [offset, length] : dump.marked) {
    if (!spans.empty()) {
      const size_t end = spans.back().first + spans.back().second;
      if (offset >= end && dump.text.find_first_not_of(' ', end) >= offset) {
        spans.back().second = offset + length - spans.back().first;
        continue;
      }
    }
    spans.emplace_back(offset, length);
  }
  size_t dropped = 0;
  fill->spans.reserve(spans.size());
  for (const auto& [offset, length] : spans) {
    while (dropped < cr.size() && cr[dropped] < offset) ++dropped;
    fill->spans.emplace_back(static_cast<int>(offset - dropped), static_cast<int>(length));
  }

  QFont mono("Courier New", 11);
  mono.setStyleHint(QFont::Monospace);
  ++fill_generation_;
  display_->setFont(mono);
  display_->setLineWrapMode(QPlainTextEdit::NoWrap);  // a dump line is a row of the table
  display_->clear();
  fill_ = std::move(fill);
  FillDisplaySlice();  // the top of the dump shows at once
}

void CMainDlg::FillDisplaySlice() {
  if (!fill_) return;
  DisplayFill& f = *fill_;
  const int size = static_cast<int>(f.text.size());
  int end = std::min(size, f.done + kDisplaySliceChars);
  if (end < size) {
    const qsizetype line_end = f.text.indexOf('\n', end);
    end = line_end < 0 ? size : static_cast<int>(line_end) + 1;
  }
  QTextCursor c(display_->document());
  c.movePosition(QTextCursor::End);
  c.beginEditBlock();
  c.insertText(f.text.mid(f.done, end - f.done), QTextCharFormat());
  QTextCharFormat blue;
  blue.setForeground(Qt::blue);
  for (; f.next_span < f.spans.size() && f.spans[f.next_span].first < end; ++f.next_span) {
    const auto [position, length] = f.spans[f.next_span];
    c.setPosition(position);
    c.setPosition(position + length, QTextCursor::KeepAnchor);
    c.mergeCharFormat(blue);
  }
  c.endEditBlock();
  f.done = end;
  if (f.done >= size) {
    fill_.reset();
    return;
  }
  QTimer::singleShot(0, this, [this, generation = fill_generation_] {
    if (generation == fill_generation_) FillDisplaySlice();
  });
}

QString CMainDlg::DisplayText() const { return display_->toPlainText(); }
QString CMainDlg::RateText() const { return rate_->text(); }
QString CMainDlg::ProgressText() const { return progress_->text(); }

void CMainDlg::ShowUpdaterBox(const UpdaterBox& box) {
  if (show_box) show_box(box);
}

void CMainDlg::OpenFile() {
  if (Busy()) return;
  QString folder = QString::fromStdString(Settings().GetProfileString("OPEN", "PATH", "d:\\data"));
  if (!QDir(folder).exists()) folder = QDir::homePath();
  const QString path = choose_file ? choose_file(folder) : QString();
  if (path.isEmpty()) return;
  Settings().WriteProfileString("OPEN", "PATH", QFileInfo(path).absolutePath().toStdString());
  LoadHexFile(path);
}

bool CMainDlg::LoadHexFile(const QString& path) {
  if (Busy()) return false;
  Log() << "sExt = " << QFileInfo(path).suffix().toUpper().toStdString() << "\n";
  std::string text;
  if (!ReadWholeFile(path, text)) {
    LogRed("Не удалось прочитать файл " + path.toStdString() + "\n");
    ShowUpdaterBox({"ОШИБКА", "Не удалось прочитать файл\n" + path.toStdString(), BoxIcon::kError});
    return false;
  }
  HexReadResult read = ReadHexText(text);
  LogLines(read.log);
  compare_.reset();
  if (!read.ok) {
    // A damaged file loads nothing: the file image stays erased and the write refuses.
    file_.Clear();
    program_bytes_ = 0;
    ShowUpdaterBox({"ОШИБКА ЧТЕНИЯ ФАЙЛА",
                    "Файл прошивки повреждён, ничего не загружено:\n" + path.toStdString() + "\n" + read.error,
                    BoxIcon::kError});
    Show(Shown::kFile);
    return false;
  }
  file_ = std::move(read.image);
  program_bytes_ = read.program_bytes;
  if (read.box) ShowUpdaterBox(*read.box);
  Show(Shown::kFile);
  return true;
}

void CMainDlg::StartFirmware(Qt::KeyboardModifiers modifiers) {
  if (Busy()) return;
  // The capture would take the started board straight back into its boot loader.
  capture_->setChecked(false);
  BootLoaderClient client(port_);
  kavu::StartFirmware(client);
  Log() << "Старт прошивки\n";
  if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) done(1);
}

void CMainDlg::OnCaptureToggled(bool on) {
  if (on && !Busy()) {
    capture_timer_.start();
  } else {
    capture_timer_.stop();
  }
}

void CMainDlg::SendCapture() {
  if (!port_.IsOpen()) return;
  BootLoaderClient(port_).SendCapture();
}

void CMainDlg::PollReceive() {
  if (Busy()) return;
  if (port_.IsOpen()) {
    int n = 0;
    if (!port_.ReadSome(receive_buffer_.data(), kReceiveBytes, &n)) {
      const std::string why = std::strerror(port_.LastReadError());
      port_.Close();
      list_view_->Select(0);  // "Не выбран"
      PortsChanged();
      ShowUpdaterBox({"ОШИБКА ПРИ ЧТЕНИИ С COM-ПОРТА",
                      "Ошибка при чтении данных с выбранного порта\n" + why + "\n" + "Попробуйте выбрать порт заново\n",
                      BoxIcon::kError});
      return;
    }
    if (n > 0) {
      std::string line = "Принято " + std::to_string(n) + " байт: ";
      const int shown = n < 1024 ? n : 1024;
      for (int i = 0; i < shown; ++i) {
        char piece[8];
        std::snprintf(piece, sizeof piece, i == 0 ? "%02x" : ", %02x", receive_buffer_[static_cast<size_t>(i)]);
        line += piece;
      }
      if (n > shown) line += ", ...";
      Log() << line << "\n";
      received_ += n;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(now - rate_from_).count();
  if (s > 1.0) {
    if (port_.IsOpen()) {
      // "%0.3f" with a point whatever the C locale is.
      rate_->setText(QString::number(static_cast<double>(received_) / s, 'f', 3) + Utf(" байт/с"));
    } else {
      rate_->setText(QString::fromStdString(port_.LastErrorText()));
    }
    received_ = 0;
    rate_from_ = now;
  }
}

void CMainDlg::PortsChanged() {
  if (port_.IsOpen()) {
    rate_->setText(Utf("открыт"));
  } else if (selector_->SelectedPort() != 0) {
    rate_->setText(QString::fromStdString(port_.LastErrorText()));
  } else {
    rate_->setText(Utf("не задан"));
  }
}

void CMainDlg::PortChosen() {
  if (Busy()) return;
  selector_->OnSelChange();
  PortsChanged();
}

void CMainDlg::OpenHelp() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  LinkOpener opener(this);
  if (open_link) opener.open_url = open_link;
  opener.Open(QString::fromStdString(HelpAddress(HelpBase(), kUpdaterHelpTopic, HelpF1Suffix(1, 0, 0, p.x(), p.y()))));
}

void CMainDlg::ShowAboutMenu() {
  Log() << "CMainDlg::OnSysCommand() - dlgAbout.DoModal() \n";
  ShowAboutBox(*this, open_link);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == start_ && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)) {
    start_click_modifiers_ = static_cast<QInputEvent*>(event)->modifiers();
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelp();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CMainDlg::reject() {
  // Escape and the close box both come here (the dialog's close event calls reject).
  if (Busy() && running_ == Op::kWrite && !(confirm_close && confirm_close())) return;
  StopWorker();
  QDialog::reject();
}

}  // namespace kavu
