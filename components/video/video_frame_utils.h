// Turning and mirroring of raw pictures: the turn that a picture's flags
// ask for, and three free utilities that draw a turned or mirrored copy.
// Each utility overwrites `out`'s data, width, height, stride and (for
// layouts with a code) format, and nothing else; false, with `out`
// untouched, when the picture cannot be drawn. Host main thread.
#ifndef COMPONENTS_VIDEO_VIDEO_FRAME_UTILS_H_
#define COMPONENTS_VIDEO_VIDEO_FRAME_UTILS_H_

#include <cstddef>

#include "components/video/VideoFrameData.h"
#include "platform/cg/geometry.h"

namespace component {

// The low four bits of a flags word ask for a turn: bit 0 a quarter turn
// (pi/2), else bit 1 a half turn (pi), else bit 2 a three-quarter turn
// (3pi/2); bit 3 asks for a redraw without one.
inline constexpr int kRotateFlagsMask = 0xF;

// The turn angle in radians, counterclockwise as displayed; 0 for none.
float RotateAngleForFlags(int flags);

// Turning a width x height picture by `angle`: the transform from its
// drawing rectangle to the turned bitmap, and that bitmap's size.
struct FrameTurn {
  cg::AffineTransform transform;
  size_t width = 0;
  size_t height = 0;
};
FrameTurn TurnForAngle(float angle, uint32 width, uint32 height);

// Turns the picture by `degrees` inside a picture of the same size ('XRGB');
// corners that leave it are lost.
bool RotateFrame(float degrees, const VideoFrameData& in, VideoFrameData& out);
// Turns the picture as `flags` ask into a picture of the turned size
// ('XRGB').
bool RotateFlipFrame(const VideoFrameData& in, VideoFrameData& out, int flags);
// Mirrors the picture left to right ('PRGB').
bool FlipFrameX(const VideoFrameData& in, VideoFrameData& out);

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_FRAME_UTILS_H_
