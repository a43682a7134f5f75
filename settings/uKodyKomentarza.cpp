/*
 * Builds a picker that lists one checkable item per entry of kCommentCodes, with the code's
 * description in the matching label. Pressing OK collects each item's text and tick state, passes
 * them to tickedCodes and puts the result into the main window's comment-code field before
 * closing. Cancel, or the cancel key, closes the window without touching that field.
 */
#include "settings/uKodyKomentarza.h"

#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uMain.h"
#include "app/uServices.h"
#include "settings/comment_codes.h"
#include "ui_TfKodyKomentarza.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>

#include <iterator>

namespace nocturo {

TfKodyKomentarza::TfKodyKomentarza(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfKodyKomentarza>()) {
  useFormFont(this);
  ui->setupUi(this);
  setWindowFlag(Qt::Window);
  move(290, 175);

  QLabel* const labels[] = {ui->Label1, ui->Label2, ui->Label3, ui->Label4,  ui->Label5, ui->Label6,
                            ui->Label7, ui->Label8, ui->Label9, ui->Label10, ui->Label11};
  // Keeps labels[i] in the loop below within range for every code.
  static_assert(std::size(labels) == kCommentCodes.size(), "the form has one description label per code");
  for (size_t i = 0; i < kCommentCodes.size(); ++i) {
    // The item's text is the code letter, which is what BitBtn2Click later hands on; the length is
    // passed explicitly, so the letter needs no terminating zero.
    auto* item = new QListWidgetItem(QString::fromUtf8(kCommentCodes[i].letter.data(),
                                                       qsizetype(kCommentCodes[i].letter.size())),
                                     ui->CheckListBox1);
    // Without Qt::ItemIsUserCheckable the user could not tick the item.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, 15));
    labels[i]->setText(QString::fromUtf8(kCommentCodes[i].description.data(),
                                     qsizetype(kCommentCodes[i].description.size())));
    fitCaption(labels[i], width() - 4);
  }

  ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TfKodyKomentarza::BitBtn2Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TfKodyKomentarza::BitBtn1Click);
  // "Anuluj" is the window's cancel button.
  connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, ui->BitBtn1, &QPushButton::click);
}

TfKodyKomentarza::~TfKodyKomentarza() = default;

QListWidget* TfKodyKomentarza::CheckListBox1() const { return ui->CheckListBox1; }

void TfKodyKomentarza::BitBtn2Click() {
  guarded(this, [&] {
    std::vector<PickerItem> items;
    const int count = ui->CheckListBox1->count();
    for (int i = 0; i < count; ++i) {
      const QListWidgetItem* item = ui->CheckListBox1->item(i);
      // Items go in list order with their current text, so the result follows the order in which
      // the constructor added the codes.
      items.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
    }
    // Replaces the field's whole text rather than appending to it.
    fMain->edKodKomentarza()->setText(QString::fromStdString(tickedCodes(items)));
    close();
  });
}

void TfKodyKomentarza::BitBtn1Click() { close(); }

} // namespace nocturo
