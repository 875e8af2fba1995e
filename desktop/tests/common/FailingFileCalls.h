#pragma once

// Makes the last steps of a file write fail as a full or failing disk makes them fail (fsync
// and fdatasync, or close, with an errno such as EIO or ENOSPC), for files under one folder,
// while an instance lives. Calls on every other file go through. The calls are replaced in
// the whole test program, Qt's own included; link FailingFileCalls.cpp into it.

#include <QString>

namespace TestSupport {

class FailingFileCalls {
public:
    enum class Call { Sync,
                      Close };

    FailingFileCalls(const QString& folder, Call call, int error);
    ~FailingFileCalls();
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;

    // How many calls failed since the instance was made.
    int Failures() const;
};

const char* NameOf(FailingFileCalls::Call call);

}  // namespace TestSupport
