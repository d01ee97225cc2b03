/*
 * Holds the program's long texts as views over string literals. The literals live as long as the
 * program, so a view can be kept or passed on without a copy. The compiler joins the quoted pieces
 * with nothing between them: each piece that ends inside a sentence needs its own trailing space,
 * and a new line appears only where \n is written.
 */
#include "DialogTexts.h"

namespace common::texts {

// Paragraphs have no breaks inside them, so whatever shows the text has to wrap it.
const std::string_view termsOfUse =
    "Terms of Use (software license)\n\n"
    "This application is provided as-is and without warranty of any kind, express, implied "
    "or otherwise, including, without limitation, any warranty of merchantability or fitness "
    "for a particular purpose.\n\n"
    "In no event shall Halvorix Audio Software be liable for any special, incidental, "
    "indirect or consequential damages of any kind, or any damages whatsoever resulting from "
    "loss of use, data or profits, whether or not advised of the possibility of damage, and "
    "on any theory of liability, arising out of or in connection with the use or performance "
    "of this application.\n";

// The 3 minutes and the "under 100 bytes" are typed out, not taken from constants, so a change to
// the timer's default or to the probe file has to be made here as well.
const std::string_view instructions =
    "How to use VORN\n\n"
    "VORN keeps your hard drives spinning. Many newer external USB and FireWire drives spin "
    "down by themselves after a while. At home that is usually fine, but not for a DJ: when a "
    "drive has spun down while a song plays from another drive, the music can stutter or be "
    "delayed when the next song is played from the drive that went to sleep.\n\n"
    "Choose the drive in the drive box, then set the timer in minutes with the slider to its "
    "right. The default of 3 minutes worked well in our tests. Then click the Start Timer "
    "button and minimise VORN to get it out of the way.\n\n"
    "As long as the timer runs, VORN checks the chosen drive every xx minutes, which should "
    "keep the drive spun up. We tried it with one family of external USB drives, where it "
    "works, and it should work with just about any drive.\n\n"
    "When you are done, stop the timer and exit, or just click Close, which stops the timer "
    "and shuts VORN down.\n\n"
    "Technical Info for those who might want to know\n\n"
    "Because the operating system and the drives keep files in their own cache memory, VORN "
    "creates a small temporary file (under 100 bytes) on the chosen drive with a forced write "
    "through the cache, and removes it at once. VORN uses very little memory and almost no "
    "processor time, so it should not interfere with anything else.\n\n"
    "We hope VORN works well for you. Suggestions are welcome by e-mail through the support "
    "page of our web site.\n\n";

} // namespace common::texts
