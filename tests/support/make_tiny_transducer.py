"""Writes a tiny offline NeMo-style transducer: encoder.onnx, decoder.onnx, joiner.onnx, tokens.txt.

    /usr/bin/python3 make_tiny_transducer.py OUTPUT_DIR

Real file formats and tensor layouts with random weights, except that the joiner's choice is ruled
by the previous token alone: from the start the decoder walks ▁при → вет → ▁мир and then only emits
blanks, so any input of at least one encoder frame decodes to "привет мир".
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 8
FEATURE_DIM = 80
SUBSAMPLING = 4
ENCODER_DIM = 16
PRED_LAYERS = 1
PRED_HIDDEN = 8
# The blank is last and not counted in the model's vocab_size.
TOKENS = ["▁при", "вет", "▁мир", "<unk>", "<blk>"]
BLANK = len(TOKENS) - 1
NEXT = {BLANK: 0, 0: 1, 1: 2, 2: BLANK, 3: BLANK}
# The encoder's share of a logit is a tanh, below 1 in size: it never outweighs this.
CHOICE_MARGIN = 10.0

rng = np.random.default_rng(20240611)


def initializer(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def save(graph, path, metadata=None):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="murlowe-tests")
    model.ir_version = IR_VERSION
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, str(value)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def encoder(path):
    # [N, C, T] features → every SUBSAMPLING-th frame → [N, D, T'] with T' = ceil(T / SUBSAMPLING).
    nodes = [
        helper.make_node("Slice", ["audio_signal", "starts", "ends", "axes", "steps"], ["kept"]),
        helper.make_node("Transpose", ["kept"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["frames", "projection"], ["projected"]),
        helper.make_node("Tanh", ["projected"], ["activated"]),
        helper.make_node("Transpose", ["activated"], ["outputs"], perm=[0, 2, 1]),
        helper.make_node("Add", ["length", "round_up"], ["padded_length"]),
        helper.make_node("Div", ["padded_length", "factor"], ["encoded_lengths"]),
    ]
    weights = [
        initializer("starts", np.array([0], np.int64)),
        initializer("ends", np.array([np.iinfo(np.int64).max], np.int64)),
        initializer("axes", np.array([2], np.int64)),
        initializer("steps", np.array([SUBSAMPLING], np.int64)),
        initializer("projection", rng.standard_normal((FEATURE_DIM, ENCODER_DIM)).astype(np.float32) * 0.1),
        initializer("round_up", np.array(SUBSAMPLING - 1, np.int64)),
        initializer("factor", np.array(SUBSAMPLING, np.int64)),
    ]
    graph = helper.make_graph(
        nodes, "encoder",
        [helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, ["N", FEATURE_DIM, "T"]),
         helper.make_tensor_value_info("length", TensorProto.INT64, ["N"])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["N", ENCODER_DIM, "T_out"]),
         helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, ["N"])],
        weights)
    save(graph, path, {
        "vocab_size": len(TOKENS) - 1,
        "subsampling_factor": SUBSAMPLING,
        "pred_rnn_layers": PRED_LAYERS,
        "pred_hidden": PRED_HIDDEN,
        "normalize_type": "per_feature",
    })


def decoder(path):
    # The output is the previous token's embedding (a one-hot row plus a little noise); the states
    # are carried through a real op so their shapes and order are exercised.
    embedding = rng.standard_normal((len(TOKENS), PRED_HIDDEN)).astype(np.float32) * 0.01
    for token in range(len(TOKENS)):
        embedding[token, token] += 1.0
    nodes = [
        helper.make_node("Gather", ["embedding", "targets"], ["embedded"], axis=0),
        helper.make_node("Transpose", ["embedded"], ["outputs"], perm=[0, 2, 1]),
        helper.make_node("Identity", ["target_length"], ["prednet_lengths"]),
        helper.make_node("Tanh", ["states_h"], ["states_h_next"]),
        helper.make_node("Tanh", ["states_c"], ["states_c_next"]),
    ]
    state_shape = [PRED_LAYERS, "N", PRED_HIDDEN]
    graph = helper.make_graph(
        nodes, "decoder",
        [helper.make_tensor_value_info("targets", TensorProto.INT32, ["N", "U"]),
         helper.make_tensor_value_info("target_length", TensorProto.INT32, ["N"]),
         helper.make_tensor_value_info("states_h", TensorProto.FLOAT, state_shape),
         helper.make_tensor_value_info("states_c", TensorProto.FLOAT, state_shape)],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["N", PRED_HIDDEN, "U"]),
         helper.make_tensor_value_info("prednet_lengths", TensorProto.INT32, ["N"]),
         helper.make_tensor_value_info("states_h_next", TensorProto.FLOAT, state_shape),
         helper.make_tensor_value_info("states_c_next", TensorProto.FLOAT, state_shape)],
        [initializer("embedding", embedding)])
    save(graph, path)


def joiner(path):
    transition = np.zeros((PRED_HIDDEN, len(TOKENS)), np.float32)
    for previous, chosen in NEXT.items():
        transition[previous, chosen] = CHOICE_MARGIN
    nodes = [
        helper.make_node("Transpose", ["encoder_outputs"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["frames", "encoder_weights"], ["frame_logits"]),
        helper.make_node("Tanh", ["frame_logits"], ["frame_bias"]),
        helper.make_node("Unsqueeze", ["frame_bias", "axis_u"], ["frame_part"]),
        helper.make_node("Transpose", ["decoder_outputs"], ["steps"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["steps", "transition"], ["step_logits"]),
        helper.make_node("Unsqueeze", ["step_logits", "axis_t"], ["step_part"]),
        helper.make_node("Add", ["frame_part", "step_part"], ["outputs"]),
    ]
    weights = [
        initializer("encoder_weights", rng.standard_normal((ENCODER_DIM, len(TOKENS))).astype(np.float32)),
        initializer("transition", transition),
        initializer("axis_u", np.array([2], np.int64)),
        initializer("axis_t", np.array([1], np.int64)),
    ]
    graph = helper.make_graph(
        nodes, "joiner",
        [helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, ["N", ENCODER_DIM, "T"]),
         helper.make_tensor_value_info("decoder_outputs", TensorProto.FLOAT, ["N", PRED_HIDDEN, "U"])],
        # The library reads the vocabulary size from this static last dimension.
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["N", "T", "U", len(TOKENS)])],
        weights)
    save(graph, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_tiny_transducer.py OUTPUT_DIR")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    encoder(os.path.join(folder, "encoder.onnx"))
    decoder(os.path.join(folder, "decoder.onnx"))
    joiner(os.path.join(folder, "joiner.onnx"))
    with open(os.path.join(folder, "tokens.txt"), "w", encoding="utf-8") as tokens:
        for token_id, symbol in enumerate(TOKENS):
            tokens.write(f"{symbol} {token_id}\n")


if __name__ == "__main__":
    main()
