#include "video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

// The frame as colour words: a palette frame through its palette, a YUV one
// through the BT.709 limited-range matrix it is tagged with.
std::vector<uint32_t> Picture(const AVFrame* frame, SwsContext*& converter) {
  std::vector<uint32_t> words(static_cast<size_t>(frame->width) * frame->height);
  if (frame->format == AV_PIX_FMT_PAL8) {
    const auto* palette = reinterpret_cast<const uint32_t*>(frame->data[1]);
    for (int y = 0; y < frame->height; ++y)
      for (int x = 0; x < frame->width; ++x)
        words[static_cast<size_t>(y) * frame->width + x] =
            palette[frame->data[0][y * frame->linesize[0] + x]] & 0xFFFFFFu;
    return words;
  }
  converter = sws_getCachedContext(
      converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
      frame->width, frame->height, AV_PIX_FMT_BGR0,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(converter, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(words.data())};
  const int pitches[1] = {frame->width * 4};
  sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, pitches);
  for (uint32_t& w : words) w &= 0xFFFFFFu;
  return words;
}

}  // namespace

DecodedVideo ReadVideo(const std::string& path, const std::function<bool(int)>& keep) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return video;
  if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
    avformat_close_input(&format);
    return video;
  }
  const AVStream* stream = format->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->thread_count = 1;
  if (avcodec_open2(decoder, codec, nullptr) < 0) {
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return video;
  }
  video.Opened = true;
  video.CodecName = codec->name;
  video.Width = stream->codecpar->width;
  video.Height = stream->codecpar->height;
  video.SampleAspectNum = stream->sample_aspect_ratio.num;
  video.SampleAspectDen = stream->sample_aspect_ratio.den;
  video.TimeBaseNum = stream->time_base.num;
  video.TimeBaseDen = stream->time_base.den;
  video.FrameRate = av_q2d(stream->avg_frame_rate);
  video.DurationKnown = format->duration != AV_NOPTS_VALUE;

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* converter = nullptr;
  const auto take_frames = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      const int n = static_cast<int>(video.Pts.size());
      video.Pts.push_back(frame->best_effort_timestamp);
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
      video.Key.push_back((frame->flags & AV_FRAME_FLAG_KEY) != 0);
#else
      video.Key.push_back(frame->key_frame != 0);
#endif
      if (!keep || keep(n)) video.Pictures.push_back(Picture(frame, converter));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (avcodec_send_packet(decoder, packet) < 0) ++video.DecodeErrors;
    av_packet_unref(packet);
    take_frames();
  }
  avcodec_send_packet(decoder, nullptr);
  take_frames();
  sws_freeContext(converter);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return video;
}
