/* The interface of file format plug-in libraries: the header a plug-in author
 * includes. Plain C, so that a library can be written in C or C++.
 *
 * Installing: a plug-in is a shared object ("*.so") in the folder "plugins"
 * beside the editor's executable. The editor loads only from that folder, and
 * only libraries whose file and folder belong to the user (or root) and are
 * not writable by group or others. Each library implements one image or
 * animation format and exports all 23 functions below by these exact names,
 * with C linkage (extern "C", the platform's C calling convention, 64-bit).
 * A library that lacks one of them is not loaded.
 *
 * Types:
 *   QvPluginBool  one byte; 0 is false, any other value true.
 *   QvPluginText8  zero-terminated 8-bit text, UTF-8.
 *   QvPluginText16 zero-terminated UTF-16 text in native byte order
 *                  (char16_t units; surrogate pairs for characters beyond
 *                  U+FFFF). File names are handed over in this form.
 * Text results belong to the library and must stay valid until the library
 * is called again; the editor copies them at once (at most 4096 units are
 * read; longer texts are cut).
 *
 * Buffers (all owned by the editor, sized for the width and height the
 * library reported, or that the editor passed to beginWrite):
 *   indexed pixels  width x height bytes, rows top-down, no padding.
 *   alpha pixels    the same layout, one alpha index per pixel.
 *   RGB palette     768 bytes: 256 entries of red, green, blue.
 *   alpha palette   256 bytes: the alpha value of each alpha index.
 *   true colour     width x height 32-bit words, rows top-down, each word
 *                   0xAARRGGBB stored little-endian (bytes B, G, R, A),
 *                   straight alpha.
 *   delay           16-bit unsigned, the frame's display time in ms.
 *
 * Calling order: the editor loads a library once at start and keeps it until
 * it ends. "initialize" comes first (a false result, or a version other than
 * 0 or 1, unloads the library); "setProgressCallback" is called right after
 * loading. Each file operation then starts with "setFilename": content
 * detection calls "canHandle"; a read calls "loadBasicData", the size and
 * palette queries, then "loadNextImage" once per frame; a write calls
 * "beginWrite" and "writeNextImage" once per frame. Every read and write ends
 * with exactly one "finishProcessing", also after a failure. A function that
 * fails returns false and leaves a text for "getErrorMessage".
 *
 * The editor checks what a library reports: a width or height outside
 * 1 .. QV_PLUGIN_MAX_SIDE, more than QV_PLUGIN_MAX_PIXELS pixels per frame or
 * a frame count outside 1 .. QV_PLUGIN_MAX_FRAMES makes the read fail before
 * any memory is handed to the library. All calls come from one thread.
 */
#ifndef QV_FILE_IO_PLUGIN_API_H
#define QV_FILE_IO_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <uchar.h>
#endif

typedef uint8_t QvPluginBool;
typedef const char* QvPluginText8;
typedef const char16_t* QvPluginText16;

/* The interface versions the editor accepts. */
#define QV_PLUGIN_VERSION_0 0
#define QV_PLUGIN_VERSION_1 1

/* Limits the editor checks the library's answers against. */
#define QV_PLUGIN_MAX_SIDE 32768
#define QV_PLUGIN_MAX_PIXELS (1 << 28)
#define QV_PLUGIN_MAX_FRAMES 9999

/* The progress callback: 1 starts a display, -1 ends it, other values are percentages. */
typedef void (*QvPluginProgressCallback)(int32_t value);

/* languageCode: the editor's language ("en" by default). version holds 65535
 * and isAnimation false on entry: the library stores the interface version it
 * implements (0 or 1) and whether it is an animation format. False refuses
 * to load. */
typedef QvPluginBool (*QvPluginInitialize)(QvPluginText8 languageCode, uint16_t* version,
                                           QvPluginBool* isAnimation);
typedef void (*QvPluginSetProgressCallback)(QvPluginProgressCallback callback);
/* The pending error text; null when there is none. */
typedef QvPluginText16 (*QvPluginGetErrorMessage)(void);
/* The format's type id: 1 .. 32 characters of A-Z, a-z, 0-9, "_", "-", "+";
 * it must differ from every other format's. */
typedef QvPluginText8 (*QvPluginGetFileTypeId)(void);
typedef QvPluginBool (*QvPluginIsReadSupported)(void);
typedef QvPluginBool (*QvPluginIsWriteSupported)(void);
typedef QvPluginBool (*QvPluginIsWriteTrueColorSupported)(void);
/* The description in file dialogs (no "|", no control characters). */
typedef QvPluginText16 (*QvPluginGetFileBoxDescription)(void);
/* The file extension without the dot (as the type id's characters). */
typedef QvPluginText16 (*QvPluginGetFileExtension)(void);
typedef void (*QvPluginSetFilename)(QvPluginText16 fileName);
typedef QvPluginBool (*QvPluginCanHandle)(void);
typedef QvPluginBool (*QvPluginLoadBasicData)(void);
typedef int32_t (*QvPluginGetWidth)(void);
typedef int32_t (*QvPluginGetHeight)(void);
typedef int32_t (*QvPluginGetImageCount)(void);
typedef QvPluginBool (*QvPluginCanExtractPalette)(void);
/* 768 bytes, or null. */
typedef const uint8_t* (*QvPluginGetRgbPalette)(void);
/* The transparent palette index; -1 for none. */
typedef int32_t (*QvPluginGetTransparentColor)(void);
typedef QvPluginBool (*QvPluginIsAlphaEnabled)(void);
/* Decodes the next frame. Any pointer but delay may be null: then that part is
 * not wanted. The library fills every byte of each buffer it is given. */
typedef QvPluginBool (*QvPluginLoadNextImage)(uint8_t* indexedPixels, uint8_t* rgbPalette,
                                              uint8_t* alphaPixels, uint8_t* alphaPalette, uint16_t* delay);
/* Creates the current file for frameCount frames. */
typedef QvPluginBool (*QvPluginBeginWrite)(int32_t width, int32_t height, int32_t transparentColor,
                                           QvPluginBool hasAlpha, int32_t frameCount);
/* Encodes the next frame; null pointers mark parts that are not given. The
 * library only reads the buffers. */
typedef QvPluginBool (*QvPluginWriteNextImage)(const uint8_t* indexedPixels, const uint8_t* rgbPalette,
                                               const uint8_t* alphaPixels, const uint8_t* alphaPalette,
                                               const uint8_t* trueColorPixels, uint16_t delay);
/* Ends the current read or write. */
typedef void (*QvPluginFinishProcessing)(void);

#ifdef __cplusplus
}
#endif

#endif
