#pragma once
// CStyleHorizontalScrollBar: the horizontal skinned scroll bar (see
// CStyleScrollBar), the vertical one turned by 90 degrees.

#include "skin/stylescrollbar.h"

class CStyleHorizontalScrollBar : public CStyleScrollBar {
    Q_OBJECT
public:
    explicit CStyleHorizontalScrollBar(QWidget *parent = nullptr)
        : CStyleScrollBar(Qt::Horizontal, parent) {}
};
