#pragma once

#include <QString>

// How guessable a password looks, in the four grades the sign-up meter shows.
enum class PasswordStrength { None, Weak, Medium, Strong };

// The sign-up password rules: a fixed minimum that enables the register button, and a strength
// estimate for the meter. Pure functions of the password as typed; lengths count user-perceived
// characters.
namespace PasswordChecker {

// At least 8 characters, a digit and an upper-case letter.
bool meetsMinimum(const QString& password);
bool hasMinLength(const QString& password);
// A character whose first scalar is a Unicode number (any script, fractions, Roman numerals).
bool hasDigit(const QString& password);
// A character that changes under lower-casing and not under upper-casing (Cyrillic capitals too).
bool hasUppercase(const QString& password);
PasswordStrength strength(const QString& password);

} // namespace PasswordChecker
