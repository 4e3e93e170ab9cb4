#pragma once

#include <array>
#include <optional>

// The first-run steps in the order the flow walks them; the raw values are what "onboarding.step"
// stores.
enum class OnboardingStep { welcome = 0, auth = 1, bootstrap = 2, permissions = 3, hotkey = 4 };

namespace OnboardingSteps {

inline constexpr std::array<OnboardingStep, 5> allCases{OnboardingStep::welcome, OnboardingStep::auth,
                                                        OnboardingStep::bootstrap,
                                                        OnboardingStep::permissions, OnboardingStep::hotkey};

constexpr int rawValue(OnboardingStep step)
{
    return static_cast<int>(step);
}

// A step only for 0 … 4.
constexpr std::optional<OnboardingStep> fromRaw(long long raw)
{
    if (raw < 0 || raw >= static_cast<long long>(allCases.size()))
        return std::nullopt;
    return allCases[static_cast<std::size_t>(raw)];
}

} // namespace OnboardingSteps
