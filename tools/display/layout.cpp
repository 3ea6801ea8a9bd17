/*
 * Sets out unsized children in rows: each label opens a row, one label column as wide as the
 * widest label keeps the rows aligned, stretching widgets share the width the fixed ones leave,
 * and each widget is centred in its row's height.
 */
#include "display/layout.h"

#include <algorithm>

namespace vz::display {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;

}  // namespace

void lay_out_rows(QWidget* parent, const std::vector<Unplaced>& children, int top) {
  // Rows: a label and what follows it up to the next label.
  std::vector<std::vector<const Unplaced*>> rows;
  for (const Unplaced& c : children) {
    // The first child opens a row even when it is no label, and each later label opens a new one,
    // so no row is ever empty and row.front() is always valid.
    if (rows.empty() || (c.label && !rows.back().empty())) rows.emplace_back();
    rows.back().push_back(&c);
  }
  // Labels line up in one column as wide as the widest of them.
  int label_width = 0;
  for (const auto& row : rows)
    if (row.front()->label)
      label_width = std::max(label_width, row.front()->widget->sizeHint().width());
  const int width = parent->width() - 2 * kMargin;
  int y = top;
  for (const auto& row : rows) {
    int fixed = 0, stretching = 0, height = 0;
    for (const Unplaced* c : row) {
      const QSize hint = c->widget->sizeHint();
      height = std::max(height, hint.height());
      if (c->label) {
        fixed += label_width + kGap;
      } else if (c->stretch) {
        ++stretching;
      } else {
        fixed += hint.width() + kGap;
      }
    }
    const int spare = std::max(0, width - fixed);
    int x = kMargin;
    for (const Unplaced* c : row) {
      const QSize hint = c->widget->sizeHint();
      // E.g. a 400-wide parent leaves 384; a label column of 60 and a 74-wide button make fixed 66
      // + 80 = 146, so a single stretching list gets 238.
      int w = c->label ? label_width : c->stretch ? spare / std::max(1, stretching) : hint.width();
      c->widget->setGeometry(x, y + (height - hint.height()) / 2, w, hint.height());
      x += w + kGap;
    }
    y += height + kGap;
  }
}

}  // namespace vz::display
