/*
 * Gives the engine and the rasterizer one set of numbers for device state, as inline constants
 * that need no source file of their own. Some are identifiers that select a state or transform,
 * others the values stored under them. The numbers matter as much as the names, because some
 * callers pass plain integers straight through. FloatBits and BitsFloat carry float states through
 * the 32-bit integer slots.
 */
#pragma once
// The device's numbers: render states, transforms, texture stage states and their
// values, under their published names and values. One table for the whole library.

#include <cstdint>

namespace mdv::scene3d {

// Results.
inline constexpr std::int32_t D3D_OK = 0;
// The top bit is set, so the number does not fit a positive int32 and needs the cast. The result
// is negative, unlike D3D_OK, so a test for below zero finds a failure.
inline constexpr std::int32_t D3DERR_INVALIDCALL = static_cast<std::int32_t>(0x8876086Cu);
inline constexpr std::int32_t D3DERR_DEVICELOST = static_cast<std::int32_t>(0x88760868u);
inline constexpr std::int32_t D3DERR_DEVICENOTRESET = static_cast<std::int32_t>(0x88760869u);
inline constexpr std::int32_t D3DERR_NOTAVAILABLE = static_cast<std::int32_t>(0x8876086Au);

// Transforms (SetTransform).
inline constexpr std::uint32_t D3DTS_VIEW = 2;
inline constexpr std::uint32_t D3DTS_PROJECTION = 3;
inline constexpr std::uint32_t D3DTS_TEXTURE0 = 16;
inline constexpr std::uint32_t D3DTS_WORLD = 256;

// Render states (SetRenderState) and their defaults after creation or Reset.
inline constexpr std::uint32_t D3DRS_ZENABLE = 7;             // 1 (a depth buffer is made)
inline constexpr std::uint32_t D3DRS_FILLMODE = 8;            // D3DFILL_SOLID
inline constexpr std::uint32_t D3DRS_SHADEMODE = 9;           // D3DSHADE_GOURAUD
inline constexpr std::uint32_t D3DRS_ZWRITEENABLE = 14;       // 1
inline constexpr std::uint32_t D3DRS_SRCBLEND = 19;           // D3DBLEND_ONE
inline constexpr std::uint32_t D3DRS_DESTBLEND = 20;          // D3DBLEND_ZERO
inline constexpr std::uint32_t D3DRS_CULLMODE = 22;           // D3DCULL_CCW
inline constexpr std::uint32_t D3DRS_ZFUNC = 23;              // D3DCMP_LESSEQUAL
inline constexpr std::uint32_t D3DRS_DITHERENABLE = 26;       // 0 (accepted, no effect)
inline constexpr std::uint32_t D3DRS_ALPHABLENDENABLE = 27;   // 0
inline constexpr std::uint32_t D3DRS_FOGENABLE = 28;          // 0
inline constexpr std::uint32_t D3DRS_SPECULARENABLE = 29;     // 0
inline constexpr std::uint32_t D3DRS_FOGCOLOR = 34;           // 0 (a D3DCOLOR)
inline constexpr std::uint32_t D3DRS_FOGTABLEMODE = 35;       // D3DFOG_NONE
// The bit pattern is stored, not a converted number: 0.5f goes in as 0x3F000000, where a plain
// cast to integer would give 0.
inline constexpr std::uint32_t D3DRS_FOGSTART = 36;           // 0.0f (float bits)
inline constexpr std::uint32_t D3DRS_FOGEND = 37;             // 1.0f
inline constexpr std::uint32_t D3DRS_FOGDENSITY = 38;         // 1.0f
inline constexpr std::uint32_t D3DRS_RANGEFOGENABLE = 48;     // 0
inline constexpr std::uint32_t D3DRS_WRAP0 = 128;             // 0 (accepted, no effect)
inline constexpr std::uint32_t D3DRS_CLIPPING = 136;          // 1 (clipping always runs)
inline constexpr std::uint32_t D3DRS_LIGHTING = 137;          // 1
inline constexpr std::uint32_t D3DRS_AMBIENT = 139;           // 0
inline constexpr std::uint32_t D3DRS_FOGVERTEXMODE = 140;     // D3DFOG_NONE
inline constexpr std::uint32_t D3DRS_COLORVERTEX = 141;       // 1
inline constexpr std::uint32_t D3DRS_LOCALVIEWER = 142;       // 1
inline constexpr std::uint32_t D3DRS_NORMALIZENORMALS = 143;  // 0 (normals are always normalised)
inline constexpr std::uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;  // D3DMCS_COLOR1
// The render states above reach 145, so each one fits a table of this size. A new identifier has
// to stay below 256.
inline constexpr std::uint32_t kRenderStateCount = 256;

inline constexpr std::uint32_t D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
inline constexpr std::uint32_t D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3;
// Dx8Engine::CullMode adds 1 to its 0..2 argument to get these, so the three have to stay
// consecutive from 1.
inline constexpr std::uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
// DepthPasses has no case for LESSEQUAL: it is the default there, as for any number outside this
// list.
inline constexpr std::uint32_t D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3,
                               D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6,
                               D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;
inline constexpr std::uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3,
                               D3DBLEND_INVSRCCOLOR = 4, D3DBLEND_SRCALPHA = 5,
                               D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
                               D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9,
                               D3DBLEND_INVDESTCOLOR = 10;
// Dx8Engine::SetupVertexFog hands its Mode argument to the device unchanged, so callers of the
// engine have to use these same numbers.
inline constexpr std::uint32_t D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;
inline constexpr std::uint32_t D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1;

// Texture stage states (SetTextureStageState), stage 0; defaults after Reset.
inline constexpr std::uint32_t D3DTSS_COLOROP = 1;     // D3DTOP_MODULATE
inline constexpr std::uint32_t D3DTSS_COLORARG1 = 2;   // D3DTA_TEXTURE
inline constexpr std::uint32_t D3DTSS_COLORARG2 = 3;   // D3DTA_CURRENT
inline constexpr std::uint32_t D3DTSS_ALPHAOP = 4;     // D3DTOP_SELECTARG1
inline constexpr std::uint32_t D3DTSS_ALPHAARG1 = 5;   // D3DTA_TEXTURE
inline constexpr std::uint32_t D3DTSS_ALPHAARG2 = 6;   // D3DTA_CURRENT
inline constexpr std::uint32_t D3DTSS_TEXCOORDINDEX = 11;  // 0
inline constexpr std::uint32_t D3DTSS_ADDRESSU = 13;   // D3DTADDRESS_WRAP
inline constexpr std::uint32_t D3DTSS_ADDRESSV = 14;   // D3DTADDRESS_WRAP
inline constexpr std::uint32_t D3DTSS_BORDERCOLOR = 15;  // 0
inline constexpr std::uint32_t D3DTSS_MAGFILTER = 16;  // D3DTEXF_POINT
inline constexpr std::uint32_t D3DTSS_MINFILTER = 17;  // D3DTEXF_POINT
inline constexpr std::uint32_t D3DTSS_MIPFILTER = 18;  // D3DTEXF_NONE (no mip levels)
inline constexpr std::uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;  // D3DTTFF_DISABLE
// The stage states above reach 24, so each fits a table of this size.
inline constexpr std::uint32_t kTextureStageStateCount = 32;
inline constexpr std::uint32_t kTextureStages = 8;

// ShadeFragment tests for DISABLE before it calls Op, which has no case for it and would return
// the second argument.
inline constexpr std::uint32_t D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3,
                               D3DTOP_MODULATE = 4, D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6,
                               D3DTOP_ADD = 7;
inline constexpr std::uint32_t D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2;
// The rasterizer's Wrap function treats any mode without a case of its own as WRAP.
inline constexpr std::uint32_t D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2,
                               D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4;
// The rasterizer tests for LINEAR alone; NONE and POINT both read a single texel.
inline constexpr std::uint32_t D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2;
inline constexpr std::uint32_t D3DTTFF_DISABLE = 0, D3DTTFF_COUNT2 = 2;
// These flags start at bit 16, which leaves the low half of D3DTSS_TEXCOORDINDEX free for the
// number of a coordinate set.
inline constexpr std::uint32_t D3DTSS_TCI_PASSTHRU = 0, D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
                               D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;

// Primitives, clears, lights, formats.
inline constexpr std::uint32_t D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3,
                               D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5,
                               D3DPT_TRIANGLEFAN = 6;
// Separate bits, to be joined with or: 1 | 2 = 3 asks for colour and depth together.
inline constexpr std::uint32_t D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4;
inline constexpr std::uint32_t D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3;
inline constexpr std::int32_t D3DFMT_UNKNOWN = 0, D3DFMT_R8G8B8 = 20, D3DFMT_A8R8G8B8 = 21,
                              D3DFMT_X8R8G8B8 = 22, D3DFMT_D16 = 80;
// Dx8Engine::InitDevice turns 1, 2 and 3 in g_devType into its own result codes; another number
// there makes the start fail.
inline constexpr std::int32_t D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3;

// A float render state travels as its bits.
std::uint32_t FloatBits(float value);
float BitsFloat(std::uint32_t bits);

}  // namespace mdv::scene3d
