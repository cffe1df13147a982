/*
 * Feeds a plane to jbigkit's line encoder through a three-line ring: nextLine clears the slot at
 * current_, commitLine encodes it with the two slots before it and then advances, and dataOut
 * writes the encoder's bytes, remembering any short write for finish.
 */
#include "printchain/jbig_plane_writer.h"

#include <cstring>

namespace printchain {

JbigPlaneWriter::JbigPlaneWriter(std::FILE* out, unsigned long width, unsigned long height)
    : out_(out), width_(width), height_(height), bpl_(bytesPerLine(width)), lines_(3 * bpl_, 0)
{
    jbg85_enc_init(&state_, width, height, &JbigPlaneWriter::dataOut, this);
    jbg85_enc_options(&state_, kJbigOptions, kJbigStripeLines, kJbigMaxAtMove);
}

void JbigPlaneWriter::dataOut(unsigned char* start, std::size_t len, void* self)
{
    auto* writer = static_cast<JbigPlaneWriter*>(self);
    if (!writer->writeFailed_ && std::fwrite(start, 1, len, writer->out_) != len)
        writer->writeFailed_ = true;
}

unsigned char* JbigPlaneWriter::nextLine()
{
    unsigned char* line = lines_.data() + static_cast<std::size_t>(current_) * bpl_;
    std::memset(line, 0, bpl_);
    return line;
}

void JbigPlaneWriter::commitLine()
{
    if (y_ >= height_)
        return;
    unsigned char* line = lines_.data() + static_cast<std::size_t>(current_) * bpl_;
    // With current_ 0, previous is slot 2 and the one before is slot 1; the ring starts zeroed, so
    // the first two lines see white above them.
    unsigned char* previous = lines_.data() + static_cast<std::size_t>((current_ + 2) % 3) * bpl_;
    unsigned char* beforePrevious = lines_.data() + static_cast<std::size_t>((current_ + 1) % 3) * bpl_;
    jbg85_enc_lineout(&state_, line, previous, beforePrevious);
    current_ = (current_ + 1) % 3;
    ++y_;
}

bool JbigPlaneWriter::finish()
{
    return y_ == height_ && !writeFailed_ && std::fflush(out_) == 0 && !std::ferror(out_);
}

}  // namespace printchain
