#pragma once
// The one way the player shows a message box. Without a display (tests,
// headless runs) or without the window layer, the message is written to
// standard error and the default answer is returned at once; tests install a
// presenter to capture texts and choose answers.

#include <QString>

#include <functional>
#include <optional>

enum class MessageIcon { Information, Warning, Question, Error };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessagePresenter = std::function<MessageAnswer(const MessageRequest &)>;

// Shows the message (modal) and returns the user's answer.
MessageAnswer ShowMessage(const QString &text, const QString &caption = QString(),
                          MessageIcon icon = MessageIcon::Information,
                          MessageButtons buttons = MessageButtons::Ok);

// Replaces the presenter for the rest of the process (an empty function
// restores the default). Returns the previous one.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// Shows messages as windows; nullopt when it cannot (no display), and the
// message then goes to standard error. Installed once by the window layer
// (UseMessageBoxWindows); a presenter set with SetMessagePresenter wins.
using WindowMessagePresenter = std::function<std::optional<MessageAnswer>(const MessageRequest &)>;
void SetWindowMessagePresenter(WindowMessagePresenter presenter);

// The program's display name, used as the default caption.
QString ProductName();
// The release of the program ("1.0.0"), fixed when it is built.
QString ProductVersion();
