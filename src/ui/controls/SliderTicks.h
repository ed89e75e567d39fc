#pragma once
// Tick marks under a styled slider. A style sheet that draws the groove and handle itself leaves
// the ticks out; this paints one under every step of the slider's range (its tickInterval apart),
// after the slider's own painting, in the palette's secondary text colour.

class QSlider;

namespace keylume::ui {

// Installs the painter on a slider whose tickPosition asks for ticks; owned by the slider.
void showSliderTicks(QSlider* slider);

} // namespace keylume::ui
