#include "baseline_presenting.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

void BaselinePresent(BaselinePresenter& presenter, const BeamPalette& beam, const uint8_t* screen,
                     uint32_t* output, size_t pitch, int width, int height) {
  ComposeRefresh(beam, screen, presenter.Picture.data(), ScreenWidth, presenter.Border);
  DrawScaledOutput(presenter.Scaler, presenter.Picture.data(), presenter.Border.Top,
                   presenter.Border.Bottom, presenter.Border.Row.data(), output, pitch, width,
                   height);
}
