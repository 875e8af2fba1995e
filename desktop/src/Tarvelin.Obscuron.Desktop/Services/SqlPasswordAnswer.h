#pragma once

#include <QString>

namespace Tarvelin::Obscuron::Desktop::Services {

// What the password prompt gives back.
struct SqlPasswordAnswer {
    QString Password;
    bool Remember = false;  // keep it in the system's secret store

    // "SqlPasswordAnswer { Password = ***, Remember = True }": the password never shows.
    QString ToString() const;
    friend bool operator==(const SqlPasswordAnswer&, const SqlPasswordAnswer&) = default;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
