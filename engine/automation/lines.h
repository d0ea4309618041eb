// The scenario lines that drive the layers below the runner; the automation module registers
// them with its own (tests that run one layer's lines register just those).
#pragma once

namespace eng::automation {

/// key NAME down|up, tilt X Y Z
void registerInputLines();
/// click, press, release, drag, expect-active, expect-text
void registerUiLines();
/// screenshot FILE, print-object PATH
void registerRenderLines();

}  // namespace eng::automation
