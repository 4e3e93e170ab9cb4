#pragma once

enum class PostProcessorProvider { disabled, localLLM, russianCloud };

// How the transcript clean-up is wired, fixed when the application is built.
namespace FeatureFlags {

inline constexpr PostProcessorProvider postProcessorProvider = PostProcessorProvider::localLLM;
inline constexpr double postProcessingTimeout = 8.0; // seconds

} // namespace FeatureFlags
