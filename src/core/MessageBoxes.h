#pragma once

#include <QString>

enum class BoxIcon { None, Stop, Exclamation, Information, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// Every modal box of the program goes through here, so that tests can record
// what the user would see and answer it. Texts break lines with CR LF; with
// Yes and No, Yes is the default button. An empty title is passed on as empty.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer show(const QString &text, const QString &title, BoxIcon icon,
                           BoxButtons buttons = BoxButtons::Ok) = 0;
};
