"""pocketsphinx's speech flag (Decoder.get_in_speech) over raw 12 kHz 16-bit mono audio,
fed block by block (1354 samples) at 16 kHz, with the checks of the engine's detector:
the first on the first block at or after 0.3 s, then no sooner than 0.3 s after the
previous one, each saying whether any block since the previous check was in speech.

    peer_pocketsphinx_vad.py <audio.raw> <decisions-out>

Prints "seconds: <s> s" (the decoder's time over the blocks) and writes the decisions as
one line of 0 and 1."""
import os
import sys
import time

import numpy
import pocketsphinx
from scipy.signal import resample_poly

BLOCK = 1354


def main():
    raw, out = sys.argv[1], sys.argv[2]
    samples = numpy.fromfile(raw, dtype="<i2")
    wide = numpy.clip(resample_poly(samples.astype(numpy.float64), 4, 3), -32768, 32767)
    wide = wide.astype("<i2")
    models = pocketsphinx.get_model_path()
    config = pocketsphinx.Decoder.default_config()
    config.set_string("-hmm", os.path.join(models, "en-us"))
    config.set_string("-lm", os.path.join(models, "en-us.lm.bin"))
    config.set_string("-dict", os.path.join(models, "cmudict-en-us.dict"))
    config.set_string("-logfn", os.devnull)
    decoder = pocketsphinx.Decoder(config)
    blocks = len(samples) // BLOCK
    decisions = []
    last_check = 0.0
    heard = False
    start = time.perf_counter()
    decoder.start_utt()
    for b in range(blocks):
        first = round(b * BLOCK * 4 / 3)
        end = round((b + 1) * BLOCK * 4 / 3)
        decoder.process_raw(wide[first:end].tobytes(), False, False)
        heard = heard or decoder.get_in_speech()
        t = (b + 1) * BLOCK / 12000.0
        if t - last_check >= 0.3:
            last_check = t
            decisions.append("1" if heard else "0")
            heard = False
    decoder.end_utt()
    seconds = time.perf_counter() - start
    with open(out, "w") as f:
        f.write("".join(decisions) + "\n")
    print("seconds: %f s" % seconds)


if __name__ == "__main__":
    main()
