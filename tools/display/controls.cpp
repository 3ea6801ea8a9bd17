/*
 * Builds a Qt widget for each child control of a mirrored window and moves data both ways.
 * make_control picks the widget by kind_of and wires its input signals to StationLink calls that
 * reach the control's program. show_record and show_state copy the station's record and the
 * control's own state onto the widget, with the widget's signals blocked, so a value put on it is
 * never reported back as input. The StationLink is captured by reference and must outlive every
 * widget made here.
 */
#include "display/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

namespace vz::display {

namespace {

// Titles arrive as bytes in the local 8-bit encoding, the same one that set_text and the item
// lists use.
QString text_of(const proto::WindowRecord& r) {
  return QString::fromLocal8Bit(r.title.c_str());
}

// Checking and choosing stay with the program: a click asks the control, and what it
// then keeps comes back as a change to show.
QWidget* make_button(const proto::WindowRecord& r, QWidget* parent, StationLink& link) {
  QAbstractButton* b = nullptr;
  switch (kind_of(r)) {
    case Kind::kCheckBox:
      b = new QCheckBox(parent);
      break;
    case Kind::kRadioButton: {
      auto* radio = new QRadioButton(parent);
      // With auto-exclusive on, Qt would uncheck the group's other radio buttons itself; with it
      // off, only a state read back from the program changes them.
      radio->setAutoExclusive(false);
      b = radio;
      break;
    }
    default:
      b = new QPushButton(parent);
      break;
  }
  const uint32_t hwnd = r.hwnd;
  QObject::connect(b, &QAbstractButton::clicked, b, [&link, hwnd] { link.click(hwnd); });
  return b;
}

}  // namespace

QWidget* make_control(const proto::WindowRecord& r, QWidget* parent, StationLink& link) {
  const uint32_t hwnd = r.hwnd;
  switch (kind_of(r)) {
    case Kind::kPushButton:
    case Kind::kCheckBox:
    case Kind::kRadioButton:
      return make_button(r, parent, link);
    case Kind::kGroupBox:
      return new QGroupBox(parent);
    case Kind::kLabel:
      return new QLabel(parent);
    case Kind::kEdit: {
      auto* edit = new QLineEdit(parent);
      // textEdited fires for typing only, not for setText in show_record, so text shown from the
      // station is not sent back.
      QObject::connect(edit, &QLineEdit::textEdited, edit, [&link, hwnd](const QString& text) {
        link.set_text(hwnd, text.toLocal8Bit().toStdString());
      });
      return edit;
    }
    case Kind::kComboBox: {
      auto* combo = new QComboBox(parent);
      QObject::connect(combo, &QComboBox::activated, combo,
                       [&link, hwnd](int index) { link.choose(hwnd, index); });
      return combo;
    }
    case Kind::kListBox: {
      auto* list = new QListWidget(parent);
      // currentRowChanged also fires with -1 when nothing is current; choose ignores negative
      // rows.
      QObject::connect(list, &QListWidget::currentRowChanged, list,
                       [&link, hwnd](int row) { link.choose(hwnd, row); });
      return list;
    }
    case Kind::kTrackBar: {
      auto* slider = new QSlider(is_vertical(r) ? Qt::Vertical : Qt::Horizontal, parent);
      QObject::connect(slider, &QSlider::valueChanged, slider,
                       [&link, hwnd](int pos) { link.slide(hwnd, pos); });
      return slider;
    }
    case Kind::kWindow:
      break;
  }
  return new QWidget(parent);
}

void show_record(QWidget* w, const proto::WindowRecord& r) {
  QSignalBlocker quiet(w);
  const QString text = text_of(r);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
  // Ampersands mark access keys in Windows text, so a label drops them; buttons and group boxes
  // keep them, and Qt draws them as shortcut marks.
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(QString(text).remove('&'));
  // Setting only a changed text keeps the cursor in place when the person's own typing comes back
  // as the record's title.
  if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text() != text) e->setText(text);
  // Only child widgets take the record's place and visibility; a top-level widget's geometry and
  // visibility are not touched here.
  if (!w->isWindow()) {
    w->setGeometry(r.x, r.y, r.width, r.height);
    w->setVisible(is_visible(r));
  }
  w->setEnabled(is_enabled(r));
}

std::string show_state(QWidget* w, const proto::WindowRecord& r, const ControlState& s) {
  QSignalBlocker quiet(w);
  char handle[16];
  std::snprintf(handle, sizeof handle, "0x%x", r.hwnd);
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    // A check of 2 is the third state, so the box is made tri-state only then; e.g. a check of 1
    // on handle 0x2a shows Checked and returns "check 0x2a 1".
    c->setTristate(s.check == 2);
    c->setCheckState(s.check == 2   ? Qt::PartiallyChecked
                     : s.check == 1 ? Qt::Checked
                                    : Qt::Unchecked);
    return "check " + std::string(handle) + " " + std::to_string(s.check);
  }
  if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    radio->setChecked(s.check == 1);
    return "check " + std::string(handle) + " " + std::to_string(s.check);
  }
  if (auto* slider = qobject_cast<QSlider*>(w)) {
    slider->setRange(s.min, s.max);
    slider->setValue(s.pos);
    return "slider " + std::string(handle) + " " + std::to_string(s.pos);
  }
  auto fill = [&](auto* list) {
    list->clear();
    for (const std::string& item : s.items) list->addItem(QString::fromLocal8Bit(item.c_str()));
  };
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    fill(combo);
    combo->setCurrentIndex(s.selected);
    return "list " + std::string(handle) + " " + std::to_string(s.items.size()) + " " +
           std::to_string(s.selected);
  }
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    fill(list);
    list->setCurrentRow(s.selected);
    return "list " + std::string(handle) + " " + std::to_string(s.items.size()) + " " +
           std::to_string(s.selected);
  }
  return {};
}

}  // namespace vz::display
