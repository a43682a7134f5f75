#pragma once

// Behaviours attached to existing controls of a form.

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QChar;
class QString;
class QStringView;
class QWidget;

namespace nocturo {

// Gives the window the font its forms are laid out for (letters 11 pixels high); its controls inherit it.
void useFormFont(QWidget* window);

// The label takes the size of its text. A text that would reach the x coordinate `end` (in the
// label's parent) in the form font is drawn condensed, as forms are laid out for a narrower font.
void fitCaption(QLabel* label, int end);

// A character that a report text (QTextDocument) takes as a line or paragraph break: CR, LF,
// U+2028, U+2029 and Qt's frame markers U+FDD0 and U+FDD1.
bool isLineBreak(QChar c);

// The text as one line: line breaks at its ends dropped, each run of them inside it turned into
// one blank.
QString oneLine(QStringView text);

// Sets up every line edit of the window. Its text stays one line however the text arrives (typed,
// pasted, dropped, set by the program): the inserted text becomes oneLine of it. The field's length
// limit applies to the text after that, so line breaks never count against it; a field that its
// form leaves at Qt's default limit (32767) takes no practical limit.
void setUpFields(QWidget* window);

// Every change of the edit's text, typed or set by the program, is turned into upper case
// (QString::toUpper, Polish letters included); the cursor keeps its place.
void makeUpperCase(QLineEdit* edit);

// The edit selects its whole text whenever it receives the focus: by Tab or Shift+Tab, from the
// program, or by a mouse click (on the release that gave it the focus). A click while it already
// has the focus places the caret as usual.
void makeAutoSelect(QLineEdit* edit);

// Reaching the edit by Tab or Shift+Tab selects nothing and puts the caret at the end of its text
// (Qt selects the whole text of a line edit that gets the focus from the keyboard).
void makeCaretAtEndOnTab(QLineEdit* edit);

// The memo's whole text with "\n" between its lines. Unlike QPlainTextEdit::toPlainText, which
// turns a no-break space into a plain one, every character stays as typed.
QString memoText(const QPlainTextEdit* memo);

// Gives the memo the text by editing, through a text cursor, only the part that differs, so the
// caret, the scroll position and the undo history of the rest stay as they were.
void replaceMemoText(QPlainTextEdit* memo, const QString& text);

// Runs action after each left-button click (press and release) on the widget, e.g. a label.
void onClick(QWidget* widget, std::function<void()> action);

// Runs action each time the widget loses the focus to another control of its window (not when the
// window itself is deactivated or a menu opens).
void onFocusLeft(QWidget* widget, std::function<void()> action);

// Esc pressed in the window closes nothing: for dialogs that have no cancel button.
void ignoreEscape(QWidget* window);

} // namespace nocturo
