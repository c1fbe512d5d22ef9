// Report-style lists: the selection that stays visible.
#include "app/list_view.h"

#include <QAbstractItemView>
#include <QPalette>

namespace karven {

void KeepSelectionVisible(QAbstractItemView* list) {
  QPalette palette = list->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  list->setPalette(palette);
}

}  // namespace karven
