#pragma once
// CStyleVerticleScrollBar: the vertical skinned scroll bar (see
// CStyleScrollBar).

#include "skin/stylescrollbar.h"

class CStyleVerticleScrollBar : public CStyleScrollBar {
    Q_OBJECT
public:
    explicit CStyleVerticleScrollBar(QWidget *parent = nullptr)
        : CStyleScrollBar(Qt::Vertical, parent) {}
};
