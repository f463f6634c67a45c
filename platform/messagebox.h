#pragma once
// The one way the player shows a message box. Without a display (tests,
// headless runs) the message is written to standard error and the default
// answer is returned at once; tests install a presenter to capture texts and
// choose answers.

#include <QString>

#include <functional>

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

// The program's display name, used as the default caption.
QString ProductName();
