#pragma once
// CStyleTextSelect: a CStyleInput whose button opens a drop-down list of
// choices below the input, "dropdownWidth" x "dropdownHeight" (defaults:
// the input's width, and up to 8 rows), drawn as a one-column skinned
// CStyleListCtrl with its scroll bars, framed in "borderColor". Up and Down in the field open the
// list or move its selection, Enter takes the selected choice; a click on a
// choice takes it. Taking a choice puts its text into the field, closes the
// list and emits choiceMade with its index. The field stays editable.
//
// User-interface thread only.

#include "skin/styleinput.h"

#include <QPointer>
#include <QStringList>

class CStyleListCtrl;

class CStyleTextSelect : public CStyleInput {
    Q_OBJECT
public:
    static constexpr int kDefaultVisibleRows = 8;

    explicit CStyleTextSelect(QWidget *parent = nullptr);
    ~CStyleTextSelect() override;

    void ApplyStyle(const CComponentInfo &component) override;

    void SetChoices(const QStringList &choices);
    QStringList Choices() const { return m_choices; }
    int CurrentIndex() const { return m_current; }
    // Puts the choice's text into the field (no signal).
    void SetCurrentIndex(int index);

    void OpenList();
    void CloseList();
    bool IsListOpen() const;
    CStyleListCtrl *List() const { return m_list; }
    // Takes the choice (text, close, choiceMade).
    void Choose(int index);

    void OnEditKey(int key, bool pressed) override;

signals:
    void choiceMade(int index, const QString &text);

private:
    QWidget *m_popup;
    CStyleListCtrl *m_list;
    QStringList m_choices;
    int m_current = -1;
    int m_dropdownWidth = kUnset;
    int m_dropdownHeight = kUnset;
};
