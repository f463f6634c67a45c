#include "ui/filepropertiesdlg.h"

#include "platform/messagebox.h"

bool ShowFilePropertiesDialog(MusicEntry *, QWidget *) {
    // The properties window is not built yet.
    return false;
}
