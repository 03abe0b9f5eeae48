#pragma once
#include <cstdint>

// The current format version of each exercise kind and of the learning module; a kind's
// conditional fields (a multiple-choice exercise's points, a selection's project name) are
// stored from the version that brought them.
inline constexpr int32_t k_learningModuleVersion = 1;
inline constexpr int32_t k_controllerButtonExerciseVersion = 1;
inline constexpr int32_t k_meshSelectionExerciseVersion = 2;
inline constexpr int32_t k_mutipleChoiceExerciseVersion = 2;
inline constexpr int32_t k_promptExerciseVersion = 1;
inline constexpr int32_t k_LabelDraggingExerciseVersion = 2;
inline constexpr int32_t k_voiceExerciseVersion = 1;
inline constexpr int32_t k_menuExerciseVersion = 1;
inline constexpr int32_t k_toolSelectionExerciseVersion = 1;
