#pragma once

#include <QString>

// The answer of the account on this computer to what only an account service could carry out (a
// problem report, a password-reset mail): this build has none, so nothing went anywhere. Thrown as
// FailureOf<NoServiceError>.
class NoServiceError {
public:
    QString localizedDescription() const;
};
