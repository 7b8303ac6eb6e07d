// Frame presentation: every timer tick clears the back buffer, copies the decoded picture onto it
// and shows a 600 x 480 view of it at client point (10, 10) of the main window, 1:1 for pictures
// narrower than 600 pixels and scaled as a whole otherwise.
#pragma once

#include <optional>

#include "display/display_state.h"
#include "platform/ddraw/ddraw.h"
#include "platform/window/win_types.h"
#include "til/til_image.h"

// Composes and shows one frame. A step whose surface does not exist is skipped.
void PresentFrame(DisplayState& display, const TilImage& image);

// Copies the rectangle ClipSourceRect gives of `source` 1:1 to (x, y) of `destination`,
// restoring `source` first when it is lost. Returns the display's answer (DD_OK also when a
// surface is missing and nothing was to be copied).
ddraw::HRESULT DrawSurface(ddraw::IDirectDrawSurface7* destination,
                           ddraw::IDirectDrawSurface7* source, int x, int y, int width, int height,
                           int boundsWidth, int boundsHeight);

// The source rectangle of a width x height copy to (x, y) within boundsWidth x boundsHeight.
win::RECT ClipSourceRect(int boundsWidth, int boundsHeight, int x, int y, int width, int height);

// Copies a width x height rectangle of `source` at (sourceX, sourceY) 1:1 to client point
// (clientX, clientY) of `window`, restoring lost surfaces first; `windows` places the client area
// on the screen. Returns the display's answer (DD_OK when a surface is missing and nothing was to
// be copied), as StretchBlitToWindow does.
ddraw::HRESULT BlitToWindow(win::WindowPlatform* windows, win::HWND window,
                            ddraw::IDirectDrawSurface7* primary, ddraw::IDirectDrawSurface7* source,
                            int clientX, int clientY, int sourceX, int sourceY, int width,
                            int height);

// Copies a sourceWidth x sourceHeight rectangle of `source` scaled into a viewWidth x viewHeight
// rectangle at client point (clientX, clientY) of `window`.
ddraw::HRESULT StretchBlitToWindow(win::WindowPlatform* windows, win::HWND window,
                                   ddraw::IDirectDrawSurface7* primary,
                                   ddraw::IDirectDrawSurface7* source, int clientX, int clientY,
                                   int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                                   int viewWidth, int viewHeight);

// The picture pixel that client point (clientX, clientY) of the main window shows, found the way
// PresentFrame composes the view: 1:1 from the view's corner for pictures narrower than 600
// pixels, else the pixel under the centre of the view pixel in the scaled copy. Nothing where
// the view shows no pixel of the picture: outside the view, beside or below the picture, past
// the back buffer's edge, or when no picture is drawn.
std::optional<win::POINT> PicturePixelAt(const DisplayState& display, const TilImage& image,
                                         int clientX, int clientY);
