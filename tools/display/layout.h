// Places for controls the program gave no size: a page fills its page control, and the
// other unsized controls of a window are set out in rows, each label starting a row,
// below the controls that have a place of their own.
#pragma once

#include <QWidget>
#include <vector>

namespace vz::display {

struct Unplaced {
  QWidget* widget;
  bool label;    // starts a row
  bool stretch;  // takes the row's spare width (track bars, lists)
};

// Sets out the unsized children of parent, in the order given. top is where the rows
// may begin (below a group box's title, or below the children that have places).
void lay_out_rows(QWidget* parent, const std::vector<Unplaced>& children, int top);

}  // namespace vz::display
