/* OpenFX pixel and colour records. */
#ifndef KELVA_OFX_PIXELS_H
#define KELVA_OFX_PIXELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Gives each pixel or colour a plain record with its channels in memory order, so a row of image
   data can be walked as an array of them. The last letter of a name selects the channel type, from
   unsigned char to double. Three-channel records have no padding for alpha: the unsigned char one
   takes 3 bytes against 4. */
typedef struct OfxRGBAColourB { unsigned char r, g, b, a; } OfxRGBAColourB;
typedef struct OfxRGBAColourS { unsigned short r, g, b, a; } OfxRGBAColourS;
typedef struct OfxRGBAColourF { float r, g, b, a; } OfxRGBAColourF;
typedef struct OfxRGBAColourD { double r, g, b, a; } OfxRGBAColourD;
typedef struct OfxRGBColourB { unsigned char r, g, b; } OfxRGBColourB;
typedef struct OfxRGBColourS { unsigned short r, g, b; } OfxRGBColourS;
typedef struct OfxRGBColourF { float r, g, b; } OfxRGBColourF;
typedef struct OfxRGBColourD { double r, g, b; } OfxRGBColourD;
typedef struct OfxYUVAColourB { unsigned char y, u, v, a; } OfxYUVAColourB;
typedef struct OfxYUVAColourS { unsigned short y, u, v, a; } OfxYUVAColourS;
typedef struct OfxYUVAColourF { float y, u, v, a; } OfxYUVAColourF;

#ifdef __cplusplus
}
#endif

#endif
