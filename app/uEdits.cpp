#include "app/uEdits.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace nocturo {
namespace {

// Focus that moves only because the window was deactivated or activated, or a menu opened or closed:
// the control stays the focus of its window.
bool windowOrMenuSwitch(const QEvent* event) {
  const auto reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

class AutoSelect : public QObject {
public:
  explicit AutoSelect(QLineEdit* edit) : QObject(edit), edit_(edit) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
    case QEvent::FocusIn:
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        selectOnRelease_ = true;
      else if (!windowOrMenuSwitch(event) || !holdsFocus_)
        // Coming back to the window keeps the selection; focus given while the window was
        // inactive arrives only now and still selects.
        edit_->selectAll();
      holdsFocus_ = true;
      break;
    case QEvent::FocusOut:
      if (!windowOrMenuSwitch(event)) holdsFocus_ = false;
      selectOnRelease_ = false;
      break;
    case QEvent::MouseButtonRelease:
      if (selectOnRelease_) {
        selectOnRelease_ = false;
        edit_->selectAll();
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  QLineEdit* edit_;
  bool selectOnRelease_ = false;
  bool holdsFocus_ = false;
};

// Every change of a line edit's text, however it arrives, passes here before it shows. The text
// before the change holds no line break, so each one belongs to the inserted text: the part
// between the place where the insertion went and the caret, or the whole text when the program
// set it (setText leaves no undo step behind, an edit does).
// The field's length limit is kept here rather than by the edit, which would cut an insertion to
// the limit before its line breaks are gone: they must not count.
class OneLineValidator : public QValidator {
public:
  OneLineValidator(QLineEdit* edit, int limit)
      : QValidator(edit), edit_(edit), limit_(limit), text_(edit->text()) {
    // The edit signals a moved caret or a changed selection only after the change has passed
    // here, so at the next change insertAt_ still holds the place from before it. The inserted
    // text may begin like the selection it replaces, so that place cannot be told from the texts.
    auto track = [this] { insertAt_ = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition(); };
    connect(edit, &QLineEdit::selectionChanged, this, track);
    connect(edit, &QLineEdit::cursorPositionChanged, this, track);
    track();
  }

  State validate(QString& input, int& pos) const override {
    if (input.size() > limit_ || std::any_of(input.cbegin(), input.cend(), isLineBreak)) {
      const bool edited = edit_->isUndoAvailable();
      qsizetype start = 0;
      qsizetype end = input.size();
      if (edited) {
        end = pos;
        const qsizetype keptStart = std::min<qsizetype>({end, text_.size() - (input.size() - end), insertAt_});
        while (start < keptStart && text_[start] == input[start]) ++start;
      }
      const qsizetype room = limit_ - (input.size() - (end - start));
      const QString inserted = oneLine(QStringView(input).mid(start, end - start)).left(std::max<qsizetype>(room, 0));
      input = input.left(start) + inserted + input.mid(end);
      pos = int(start + inserted.size());
      // An edit that leaves the text as it was is refused, so the edit keeps its undo history, as
      // it does for a key pressed in a full field.
      if (edited && input == text_) return Invalid;
    }
    text_ = input;
    return Acceptable;
  }

private:
  QLineEdit* edit_;
  int limit_;
  mutable QString text_;  // the text as it stood after the last change
  qsizetype insertAt_ = 0;  // the start of the selection, or the caret, before the next change
};

class CaretAtEndOnTab : public QObject {
public:
  explicit CaretAtEndOnTab(QLineEdit* edit) : QObject(edit), edit_(edit) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: {
      // The edit takes the focus as from the program, where Qt leaves the selection alone.
      edit_->end(false);
      QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
      QCoreApplication::sendEvent(edit_, &focus);
      return true;
    }
    default:
      return false;
    }
  }

private:
  QLineEdit* edit_;
};

class ClickFilter : public QObject {
public:
  ClickFilter(QWidget* widget, std::function<void()> action)
      : QObject(widget), action_(std::move(action)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      pressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && pressed_) {
      pressed_ = false;
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) action_();
    }
    return false;
  }

private:
  std::function<void()> action_;
  bool pressed_ = false;
};

class FocusLeftFilter : public QObject {
public:
  FocusLeftFilter(QWidget* widget, std::function<void()> action)
      : QObject(widget), action_(std::move(action)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && !windowOrMenuSwitch(event)) action_();
    return false;
  }

private:
  std::function<void()> action_;
};

// A dialog without a cancel button: the Esc key that reaches the window presses nothing.
class EscapeFilter : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
  }
};

} // namespace

bool isLineBreak(QChar c) {
  // The characters that QTextDocument keeps for the beginning and the end of a frame; inserted as
  // text, they start a new paragraph.
  constexpr char16_t beginningOfFrame = 0xFDD0, endOfFrame = 0xFDD1;
  return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator || c == beginningOfFrame || c == endOfFrame;
}

QString oneLine(QStringView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && isLineBreak(text[begin])) ++begin;
  while (end > begin && isLineBreak(text[end - 1])) --end;
  QString line;
  for (qsizetype i = begin; i < end; ++i) {
    if (!isLineBreak(text[i]))
      line += text[i];
    else if (!isLineBreak(text[i - 1]))
      line += QLatin1Char(' ');
  }
  return line;
}

void useFormFont(QWidget* window) {
  QFont font = window->font();
  font.setPixelSize(11);
  window->setFont(font);
}

void fitCaption(QLabel* label, int end) {
  label->adjustSize();
  if (label->x() + label->width() <= end) return;
  QFont font = label->font();
  font.setStretch(QFont::Condensed);
  label->setFont(font);
  label->adjustSize();
}

void setUpFields(QWidget* window) {
  constexpr int qtDefaultMaxLength = 32767;
  constexpr int noLimit = std::numeric_limits<int>::max();
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    const int limit = edit->maxLength() == qtDefaultMaxLength ? noLimit : edit->maxLength();
    edit->setMaxLength(noLimit);
    edit->setValidator(new OneLineValidator(edit, limit));
  }
}

void makeUpperCase(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(qMin(cursor + int(upper.size() - text.size()), int(upper.size())));
  });
  if (edit->text() != edit->text().toUpper()) edit->setText(edit->text().toUpper());
}

void makeAutoSelect(QLineEdit* edit) { edit->installEventFilter(new AutoSelect(edit)); }

void makeCaretAtEndOnTab(QLineEdit* edit) { edit->installEventFilter(new CaretAtEndOnTab(edit)); }

QString memoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  return text;
}

void replaceMemoText(QPlainTextEdit* memo, const QString& text) {
  const QString old = memoText(memo);
  const qsizetype common = std::min(old.size(), text.size());
  qsizetype start = 0;
  while (start < common && old[start] == text[start]) ++start;
  qsizetype tail = 0;
  while (tail < common - start && old[old.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
  if (start == old.size() && start == text.size()) return;
  // A character outside the basic plane is replaced whole.
  if (start > 0 && old[start - 1].isHighSurrogate()) --start;
  if (tail > 0 && old[old.size() - tail].isLowSurrogate()) --tail;

  QTextCursor cursor(memo->document());
  cursor.setPosition(int(start));
  cursor.setPosition(int(old.size() - tail), QTextCursor::KeepAnchor);
  cursor.insertText(text.mid(start, text.size() - tail - start));
}

void onClick(QWidget* widget, std::function<void()> action) {
  widget->installEventFilter(new ClickFilter(widget, std::move(action)));
}

void onFocusLeft(QWidget* widget, std::function<void()> action) {
  widget->installEventFilter(new FocusLeftFilter(widget, std::move(action)));
}

void ignoreEscape(QWidget* window) { window->installEventFilter(new EscapeFilter(window)); }

} // namespace nocturo
